// GetMP3Info and ReadID3v1Tag on arbitrary file bytes. Overflows and divisions by zero are
// reported as ID3Error by design; anything else (a crash, an overread) is a finding.
#include <cstdint>

#include "fuzz_file.h"
#include "id3/id3.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzutil::MemFile file;
  file.Set(data, size);
  try {
    mdlID3::MP3Info info;
    mdlID3::GetMP3Info(file.path(), info);
  } catch (const mdlID3::ID3Error&) {
  }
  try {
    mdlID3::ID3Tag tag;
    mdlID3::ReadID3v1Tag(file.path(), tag);
  } catch (const mdlID3::ID3Error&) {
  }
  return 0;
}
