// The terminal's "Artist - Title" file name (or the MP3's own name) on arbitrary texts: one
// file inside the chosen folder, without control characters, and with ".mp3" it fits a
// file system.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_invariant.h"
#include "terminal/song_file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  modInternetFile::SongInfo found;
  if (input.ConsumeBool()) found.Artist = input.ConsumeRandomLengthString(600);
  if (input.ConsumeBool()) found.Title = input.ConsumeRandomLengthString(600);
  found.Mp3Address = input.ConsumeRemainingBytesAsString();

  const std::string name = modTerminal::SongFileName(found);
  fuzzutil::RequireSafeName(name, modTerminal::kMaxNameBytes - 4, [](const std::string& n, std::size_t i) {
    const auto byte = static_cast<unsigned char>(n[i]);
    const bool c1 = byte == 0xC2 && i + 1 < n.size() && static_cast<unsigned char>(n[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(n[i + 1]) <= 0x9F;
    return byte < 0x20 || byte == 0x7F || c1;
  });
  if (!name.empty()) {
    const std::filesystem::path folder("/target");
    fuzzutil::Require((folder / (name + ".mp3")).lexically_normal().parent_path() == folder, "a name stays in its folder");
  }
  return 0;
}
