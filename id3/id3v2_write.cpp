// Writing and removing the ID3v2 tag at the start of a file.
//
// A tag that fits in the old one's space is written in place in one write; whenever the
// audio moves, the song is written anew beside the old one and renamed over it, so that a
// process killed at any instant leaves the old song or the new one. Every read and write is
// checked; a failure is reported as false.
#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "id3/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_parse.h"
#include "id3/read_only_mark.h"
#include "id3/replacement_file.h"
#include "id3/tag_padding.h"

namespace mdlID3 {

namespace {

// The song becomes `head` followed by its bytes from `audioStart` on: a new file beside it,
// renamed over it once whole and on the disk.
bool ReplaceSong(const std::string& path, TagFile& file, const std::vector<std::uint8_t>& head,
                 std::int64_t audioStart, std::int64_t audioSize, std::uint8_t* buffer, std::int32_t bufferSize) {
  ReplacementFile out(path, file.Descriptor());
  const CopyBlock block(audioSize, buffer, bufferSize);
  return out.IsOpen() && out.File().Write(head.data(), head.size()) &&
         out.AppendFrom(file.Descriptor(), audioStart, audioSize, block.Get()) && out.Commit();
}

bool WriteTag(const FileSystem& fs, const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
              bool discardOldFrames, std::uint8_t* buffer, std::int32_t bufferSize) {
  TagFile file;
  if (!file.Open(path, TagFile::Access::ReadWrite, fs)) return false;
  const std::int64_t fileSize = file.Size();
  if (fileSize < 0) return false;
  const std::int32_t claimed = GetID3v2TagSize(file, 0);
  // A tag that claims more than the file holds leaves no audio behind it.
  const std::int64_t oldSize = std::min<std::int64_t>(claimed, fileSize);

  KeptFrames kept;
  if (claimed != 0 && !discardOldFrames) {
    ID3Tag scratch;  // keep mode fills no field: this record only serves the walk
    ParseID3v2Chain(file, scratch, &kept);
  }
  // A read that failed looks like the end of the tag: the tag written on it would lack what
  // lay behind.
  if (file.ReadFailed()) return false;

  ID3Tag record = tag;
  record.Genre = GenreWithIndex(record.Genre);
  const std::string year = versionSelector == 0 ? "TYER" : "TDRC";
  const std::array<std::pair<std::string, const std::string*>, 12> textFrames = {{
      {"TPE1", &record.Artist}, {"TALB", &record.Album}, {"TIT2", &record.Title},
      {year, &record.Year}, {"TCON", &record.Genre}, {"COMM", &record.Comment},
      {"TRCK", &record.Track}, {"TENC", &record.Encoder}, {"WXXX", &record.URL},
      {"TCOP", &record.Copyright}, {"TCOM", &record.Composer}, {"TOPE", &record.OrigArtist},
  }};

  std::int64_t needed = 10;
  for (const auto& [id, text] : textFrames) needed += TextFrameSize(id, *text, versionSelector, true);
  for (const ID3Frame& frame : kept)
    if (!IsStandardFrame(frame.FrameID)) needed += std::max<std::int32_t>(frame.Size, 0) + 10;
  const std::int64_t newSize = PaddedTagSize(needed, oldSize);
  if (newSize - 10 > kMaxTagBody) return false;

  std::vector<std::uint8_t> tagBytes(static_cast<std::size_t>(newSize), 0);
  StringToBytes("ID3", 3, tagBytes.data(), false);
  tagBytes[3] = versionSelector == 0 ? 3 : 4;
  EncodeSize(static_cast<std::int32_t>(newSize - 10), true, tagBytes.data() + 6);
  std::uint8_t* out = tagBytes.data() + 10;
  for (const auto& [id, text] : textFrames) out += WriteTextFrame(out, id, *text, versionSelector);
  for (const ID3Frame& frame : kept)
    if (!IsStandardFrame(frame.FrameID)) out += WriteKeptFrame(out, frame, versionSelector);

  if (newSize == oldSize) {
    // The new tag fits in the old one's space: one write, and the audio is not touched.
    return file.WriteAt(0, tagBytes.data(), tagBytes.size()) && file.FlushData();
  }
  return ReplaceSong(path, file, tagBytes, oldSize, fileSize - oldSize, buffer, bufferSize);
}

bool RemoveTag(const FileSystem& fs, const std::string& path, std::uint8_t* buffer, std::int32_t bufferSize) {
  TagFile file;
  if (!file.Open(path, TagFile::Access::ReadWrite, fs)) return false;
  const std::int32_t claimed = GetID3v2TagSize(file, 0);
  if (file.ReadFailed()) return false;
  if (claimed == 0) return true;
  const std::int64_t fileSize = file.Size();
  if (fileSize < 0) return false;
  const std::int64_t tagSize = std::min<std::int64_t>(claimed, fileSize);
  return ReplaceSong(path, file, {}, tagSize, fileSize - tagSize, buffer, bufferSize);
}

}  // namespace

bool WriteID3v2Tag(const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::uint8_t* buffer,
                   std::int32_t bufferSize) {
  return WriteID3v2Tag(LinuxFileSystem(), path, tag, versionSelector, discardOldFrames, clearReadOnly, buffer,
                       bufferSize);
}

bool WriteID3v2Tag(const FileSystem& fs, const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::uint8_t* buffer, std::int32_t bufferSize) {
  return WithReadOnlyCleared(fs, path, clearReadOnly, [&] {
    try {
      return WriteTag(fs, path, tag, versionSelector, discardOldFrames, buffer, bufferSize);
    } catch (const std::bad_alloc&) {
      // Too large to hold in memory: nothing was written yet.
      return false;
    }
  });
}

bool RemoveID3v2Tag(const std::string& path, bool clearReadOnly, std::uint8_t* buffer,
                    std::int32_t bufferSize) {
  return RemoveID3v2Tag(LinuxFileSystem(), path, clearReadOnly, buffer, bufferSize);
}

bool RemoveID3v2Tag(const FileSystem& fs, const std::string& path, bool clearReadOnly, std::uint8_t* buffer,
                    std::int32_t bufferSize) {
  return WithReadOnlyCleared(fs, path, clearReadOnly, [&] {
    try {
      return RemoveTag(fs, path, buffer, bufferSize);
    } catch (const std::bad_alloc&) {
      return false;
    }
  });
}

}  // namespace mdlID3
