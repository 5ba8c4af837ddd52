// UpdateID3v2Tag with frames taken from the input over a song made of the rest of the input.
// Whatever the old tag claims, the bytes behind it come back unchanged behind the new tag,
// and the folder holds the song alone: no new file is left beside it.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "id3/id3.h"
#include "id3/id3v2_parse.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The song lives in a folder of its own (the new file is made beside it), made once.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    return std::filesystem::path(pattern);
  }();
  return folder;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<mdlID3::FrameText> frames;
  for (const char* id : {"TIT2", "TPE1", "COMM"})
    if (in.ConsumeBool()) frames.push_back({id, in.ConsumeRandomLengthString(64)});
  const std::vector<std::uint8_t> original = in.ConsumeRemainingBytes<std::uint8_t>();
  const std::string path = (Folder() / "song.mp3").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
  }

  std::int64_t oldSize = 0;
  if (original.size() >= 10 && original[3] >= 2 && original[3] <= 4) {
    mdlID3::TagFile handle(path, mdlID3::TagFile::Access::Read);
    Check(handle.IsOpen());
    oldSize = std::min<std::int64_t>(mdlID3::GetID3v2TagSize(handle, 0), static_cast<std::int64_t>(original.size()));
  }
  const std::vector<std::uint8_t> behind(original.begin() + oldSize, original.end());

  Check(mdlID3::UpdateID3v2Tag(path, frames));
  const std::vector<std::uint8_t> written = ReadAll(path);
  Check(written.size() >= 10 + behind.size() && written[0] == 'I' && written[1] == 'D' && written[2] == '3');
  const std::size_t tagSize =
      10 + ((std::size_t{written[6]} << 21) | (std::size_t{written[7]} << 14) | (std::size_t{written[8]} << 7) | written[9]);
  Check(written.size() == tagSize + behind.size());
  Check(std::equal(behind.begin(), behind.end(), written.begin() + static_cast<long>(tagSize)));
  Check(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()) == 1);
  return 0;
}
