// ReadID3v2Tag on arbitrary file bytes, then the writer's keep-mode collection over the
// same bytes and the frames it would write back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_file.h"
#include "id3/id3.h"
#include "id3/io/file_system.h"
#include "id3/id3v2_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzutil::MemFile file;
  file.Set(data, size);

  mdlID3::ID3Tag tag;
  mdlID3::ReadID3v2Tag(file.path(), tag);

  mdlID3::TagFile handle(file.path(), mdlID3::TagFile::Access::Read, mdlID3::SystemFileSystem());
  if (!handle.IsOpen()) std::abort();
  mdlID3::KeptFrames kept;
  mdlID3::ID3Tag scratch;
  std::int32_t position = 0;
  for (int tags = 0; position != -1; ++tags) {
    std::uint8_t signature[3] = {};
    handle.ReadSomeAt(position, signature, sizeof signature);
    if (mdlID3::BytesToString(signature, 3, 0, true) != "ID3") break;
    const std::int32_t next = mdlID3::ParseID3v2Tag(handle, position, scratch, &kept);
    // Chains only run forwards.
    if (next != -1 && next <= position) std::abort();
    position = next;
  }

  std::size_t total = 0;
  for (const auto& frame : kept) {
    // A collected frame never claims more bytes than it holds, nor more than the file had
    // (an upgraded picture gains its media type: at most a few dozen bytes).
    if (frame.Size <= 0 || static_cast<std::size_t>(frame.Size) > frame.Data.size()) std::abort();
    if (static_cast<std::size_t>(frame.Size) > size + 64) std::abort();
    total += static_cast<std::size_t>(frame.Size) + 10;
  }
  std::vector<std::uint8_t> out(total);
  std::size_t at = 0;
  for (std::size_t i = 0; i < kept.size(); ++i)
    at += static_cast<std::size_t>(mdlID3::WriteKeptFrame(out.data() + at, kept[i], static_cast<std::int32_t>(i % 2)));
  if (at != total) std::abort();
  return 0;
}
