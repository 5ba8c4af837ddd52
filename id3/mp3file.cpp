// The ID3v2 tag, the ID3v1 tag and the audio properties of a file, in one open: the three
// reads share one window, so that a block one of them read serves the next (the start of the
// file holds the tag and often the first frame; the end holds the ID3v1 block that the
// properties look for too).
#include "id3/file_reads.h"
#include "id3/io/file_system.h"
#include "id3/id3.h"

namespace mdlID3 {

bool ReadMP3File(const std::string& path, MP3File& out) {
  out = MP3File{};
  const OperationFileSystem fs;
  TagFile file(path, TagFile::Access::Read, fs);
  if (!file.IsOpen()) return false;
  FileWindow window(file, kFileReadBlock);
  const FileHead head(window);
  out.HasID3v2 = ReadID3v2Tag(file, window, out.ID3v2);
  try {
    out.HasAudio = GetMP3Info(file, window, head, out.Info);
  } catch (const ID3Error& e) {
    out.InfoError = e.what();
  }
  out.HasID3v1 = ReadID3v1Tag(file, window, out.ID3v1);
  return true;
}

}  // namespace mdlID3
