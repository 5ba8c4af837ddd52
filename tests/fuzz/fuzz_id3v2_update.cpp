// UpdateID3v2Tag with frames taken from the input over a song made of the rest of the input.
// Whatever the old tag claims, the bytes behind it come back unchanged behind the new tag,
// or, when the update refuses (a frame it cannot carry), the song is unchanged; and the
// folder holds the song alone: no new file is left beside it, and no descriptor open. The
// song is held in memory (support/memory_file_system.h): the library's code is the same,
// without a disk's cost.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_parse.h"
#include "support/memory_file_system.h"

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
  static memfs::MemoryFileSystem mem;
  static const std::string path = memfs::MemoryFileSystem::PathOf("song.mp3");
  const mdlID3::FileSystem& fs = mem.Get();
  mem.Clear();
  mem.Put("song.mp3", original.data(), original.size());

  std::int64_t oldSize = 0;
  if (original.size() >= 10 && original[3] >= 2 && original[3] <= 4) {
    mdlID3::TagFile handle(path, mdlID3::TagFile::Access::Read, fs);
    Check(handle.IsOpen());
    oldSize = std::min<std::int64_t>(mdlID3::GetID3v2TagSize(handle, 0), static_cast<std::int64_t>(original.size()));
  }
  const std::vector<std::uint8_t> behind(original.begin() + oldSize, original.end());

  const bool updated = mdlID3::UpdateID3v2Tag(fs, path, frames);
  const std::vector<std::uint8_t> written = mem.Bytes("song.mp3");
  Check(mem.FileCount() == 1 && mem.OpenDescriptors() == 0);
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
