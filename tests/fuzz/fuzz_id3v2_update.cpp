// UpdateID3v2Tag with frames taken from the input over a song made of the rest of the input.
// Whatever the old tag claims, the bytes behind it come back unchanged behind the new tag,
// or, when the update refuses (a frame it cannot carry), the song is unchanged; and the
// folder holds the song alone: no new file is left beside it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "id3/id3.h"
#include "id3/id3v2_parse.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<mdlID3::FrameText> frames;
  for (const char* id : {"TIT2", "TPE1", "COMM"})
    if (in.ConsumeBool()) frames.push_back({id, in.ConsumeRandomLengthString(64)});
  const std::vector<std::uint8_t> original = in.ConsumeRemainingBytes<std::uint8_t>();
  static const fuzzutil::SongFile file;
  const std::string& path = file.path();
  file.Set(original.data(), original.size());

  std::int64_t oldSize = 0;
  if (original.size() >= 10 && original[3] >= 2 && original[3] <= 4) {
    mdlID3::TagFile handle(path, mdlID3::TagFile::Access::Read);
    Check(handle.IsOpen());
    oldSize = std::min<std::int64_t>(mdlID3::GetID3v2TagSize(handle, 0), static_cast<std::int64_t>(original.size()));
  }
  const std::vector<std::uint8_t> behind(original.begin() + oldSize, original.end());

  const bool updated = mdlID3::UpdateID3v2Tag(path, frames);
  const std::vector<std::uint8_t> written = file.Get();
  Check(file.Alone());
  // Nothing to put into the tag, or a frame the update cannot carry: nothing done.
  if (!updated ||
      std::all_of(frames.begin(), frames.end(), [](const mdlID3::FrameText& f) { return Blank(f.Text); })) {
    Check(written == original);
    return 0;
  }
  Check(written.size() >= 10 + behind.size() && written[0] == 'I' && written[1] == 'D' && written[2] == '3');
  const std::size_t tagSize =
      10 + ((std::size_t{written[6]} << 21) | (std::size_t{written[7]} << 14) | (std::size_t{written[8]} << 7) | written[9]);
  Check(written.size() == tagSize + behind.size());
  Check(std::equal(behind.begin(), behind.end(), written.begin() + static_cast<long>(tagSize)));
  return 0;
}
