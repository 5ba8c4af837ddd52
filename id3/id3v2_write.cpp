// Writing and removing the ID3v2 tag at the start of a file.
//
// Both operations read everything they need before they change the file, check every read
// and write, and on a failed write put the original bytes back, so that a failure never
// costs the audio behind the tag. A failure is reported as false.
#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include "id3/id3.h"
#include "id3/id3v2_parse.h"
#include "id3/tag_padding.h"

namespace mdlID3 {

namespace {

// The bytes of the file behind the old tag, in the caller's memory when it is large enough.
class AudioBuffer {
 public:
  AudioBuffer(std::int64_t size, std::uint8_t* buffer, std::int32_t bufferSize) {
    if (buffer != nullptr && bufferSize >= size) {
      data_ = buffer;
    } else {
      own_.resize(static_cast<std::size_t>(size));
      data_ = own_.data();
    }
  }
  std::uint8_t* data() { return data_; }

 private:
  std::vector<std::uint8_t> own_;
  std::uint8_t* data_ = nullptr;
};

// What the file held before it was changed, for putting it back after a failed write.
struct Original {
  TagFile& file;
  std::int64_t fileSize;
  std::int64_t tagSize;
  const std::vector<std::uint8_t>& tag;
  const std::uint8_t* audio;

  bool Restore() {
    return file.WriteAt(0, tag.data(), tag.size()) &&
           file.WriteAt(tagSize, audio, static_cast<std::size_t>(fileSize - tagSize)) &&
           file.Truncate(fileSize);
  }
};

bool ReadAll(TagFile& file, std::int64_t position, std::uint8_t* out, std::int64_t n) {
  return n == 0 || file.ReadAt(position, out, static_cast<std::size_t>(n));
}

bool WriteTag(const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
              bool discardOldFrames, std::uint8_t* buffer, std::int32_t bufferSize) {
  TagFile file;
  if (!file.Open(path, TagFile::Access::ReadWrite)) return false;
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

  std::vector<std::uint8_t> oldTag(static_cast<std::size_t>(oldSize));
  if (!ReadAll(file, 0, oldTag.data(), oldSize)) return false;

  if (newSize == oldSize) {
    // The new tag fits in the old one's space: the audio is not touched.
    if (file.WriteAt(0, tagBytes.data(), tagBytes.size())) return true;
    file.WriteAt(0, oldTag.data(), oldTag.size());
    return false;
  }

  // The audio moves behind the larger tag. It is written at its new place first, so that
  // until the tag itself is written the file still starts with the old, valid tag.
  const std::int64_t audioSize = fileSize - oldSize;
  AudioBuffer audio(audioSize, buffer, bufferSize);
  if (!ReadAll(file, oldSize, audio.data(), audioSize)) return false;
  if ((audioSize == 0 || file.WriteAt(newSize, audio.data(), static_cast<std::size_t>(audioSize))) &&
      file.WriteAt(0, tagBytes.data(), tagBytes.size()) && file.Truncate(newSize + audioSize))
    return true;
  Original{file, fileSize, oldSize, oldTag, audio.data()}.Restore();
  return false;
}

bool RemoveTag(const std::string& path, std::uint8_t* buffer, std::int32_t bufferSize) {
  TagFile file;
  if (!file.Open(path, TagFile::Access::ReadWrite)) return false;
  const std::int32_t claimed = GetID3v2TagSize(file, 0);
  if (claimed == 0) return true;
  const std::int64_t fileSize = file.Size();
  if (fileSize < 0) return false;
  const std::int64_t tagSize = std::min<std::int64_t>(claimed, fileSize);
  const std::int64_t audioSize = fileSize - tagSize;

  std::vector<std::uint8_t> oldTag(static_cast<std::size_t>(tagSize));
  if (!ReadAll(file, 0, oldTag.data(), tagSize)) return false;
  AudioBuffer audio(audioSize, buffer, bufferSize);
  if (!ReadAll(file, tagSize, audio.data(), audioSize)) return false;
  // The file is cut only once the audio stands at the front.
  if ((audioSize == 0 || file.WriteAt(0, audio.data(), static_cast<std::size_t>(audioSize))) &&
      file.Truncate(audioSize))
    return true;
  Original{file, fileSize, tagSize, oldTag, audio.data()}.Restore();
  return false;
}

}  // namespace

bool WriteID3v2Tag(const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::uint8_t* buffer,
                   std::int32_t bufferSize) {
  if (clearReadOnly) ClearReadOnly(path);
  try {
    return WriteTag(path, tag, versionSelector, discardOldFrames, buffer, bufferSize);
  } catch (const std::bad_alloc&) {
    // Too large to hold in memory: nothing was written yet.
    return false;
  }
}

bool RemoveID3v2Tag(const std::string& path, bool clearReadOnly, std::uint8_t* buffer,
                    std::int32_t bufferSize) {
  if (clearReadOnly) ClearReadOnly(path);
  try {
    return RemoveTag(path, buffer, bufferSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace mdlID3
