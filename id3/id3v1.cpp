// The ID3v1 / ID3v1.1 block: the last 128 bytes of the file, starting with "TAG".
#include <cstring>

#include "id3/file_reads.h"
#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/numeric.h"
#include "id3/io/read_only_mark.h"
#include "id3/io/tag_file.h"
#include "id3/write_cause.h"

namespace mdlID3 {
namespace {

constexpr std::int64_t kBlockSize = 128;

bool IsTagSignature(const std::uint8_t* bytes) { return BytesToString(bytes, 3, 0, true) == "TAG"; }

std::string TextOf(const std::uint8_t* block, std::int32_t offset, std::int32_t width) {
  return std::string(TrimSpaces(BytesToString(block + offset, width, 0, true)));
}

void WriteField(std::uint8_t* block, const std::string& text, std::int32_t offset, std::int32_t width) {
  StringToBytes(text, width, block + offset, false);
}

std::string CrLfToSpace(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The ID3v1.1 track byte: a plain number of at most three characters from 1 to 255, else 0.
std::uint8_t TrackByte(const std::string& track) {
  std::int64_t value = 0;
  if (TrimSpaces(track).size() > 3 || !ParseWholeNumber(track, value)) return 0;
  return (value >= 1 && value <= 255) ? static_cast<std::uint8_t>(value) : 0;
}

// The fields of a block that starts with "TAG"; false, the record untouched, for any other.
bool DecodeBlock(const std::uint8_t* block, ID3Tag& tag) {
  if (!IsTagSignature(block)) return false;

  ClearTag(tag);
  tag.Artist = TextOf(block, 33, 30);
  tag.Album = TextOf(block, 63, 30);
  tag.Title = TextOf(block, 3, 30);
  if (block[125] == 0 && block[126] != 0) {
    tag.Comment = TextOf(block, 97, 28);
    tag.Track = std::to_string(block[126]);
  } else {
    tag.Comment = TextOf(block, 97, 30);
  }
  tag.Genre = GenreName(block[127]);
  tag.Year = TextOf(block, 93, 4);
  return true;
}

}  // namespace

bool ReadID3v1Tag(const std::string& path, ID3Tag& tag) {
  std::uint8_t block[kBlockSize] = {};
  {
    const OperationFileSystem fs;
    TagFile file(path, TagFile::Access::Read, fs);
    if (!file.IsOpen()) return false;
    const std::int64_t size = file.Size();
    if (size < kBlockSize || !file.ReadAt(size - kBlockSize, block, sizeof block)) return false;
  }
  return DecodeBlock(block, tag);
}

bool ReadID3v1Tag(TagFile& file, FileWindow& window, ID3Tag& tag) {
  const std::int64_t size = file.Size();
  if (size < kBlockSize) return false;
  const auto block = window.Get(size - kBlockSize, kBlockSize);
  return block.size() == kBlockSize && DecodeBlock(block.data(), tag);
}

namespace {

// Every failed seek, read or write is reported as false: the block was not written.
bool WriteBlock(const FileSystem& fs, const std::string& path, const ID3Tag& tag) {
  TagFile file(path, TagFile::Access::ReadWrite, fs);
  if (!file.IsOpen()) return false;
  const std::int64_t size = file.Size();
  if (size < 0) return false;
  std::int64_t writePosition = size;
  if (size >= kBlockSize) {
    std::uint8_t signature[3] = {};
    if (!file.ReadAt(size - kBlockSize, signature, sizeof signature)) return false;
    if (IsTagSignature(signature)) writePosition = size - kBlockSize;  // overwrite in place
  }

  std::uint8_t block[kBlockSize] = {};
  WriteField(block, "TAG", 0, 3);
  WriteField(block, tag.Artist, 33, 30);
  WriteField(block, tag.Album, 63, 30);
  WriteField(block, tag.Title, 3, 30);
  // Always the ID3v1.1 shape: 28 comment bytes, then byte 125 = 0 and the track byte.
  WriteField(block, CrLfToSpace(tag.Comment), 97, 28);
  block[125] = 0;
  block[126] = TrackByte(tag.Track);
  block[127] = static_cast<std::uint8_t>(GenreIndex(tag.Genre));
  WriteField(block, tag.Year, 93, 4);

  // One write, in place or behind the audio; the audio itself is never touched.
  if (file.WriteAt(writePosition, block, sizeof block)) return file.FlushData();
  // A block that could not be appended whole must not leave a stub after the audio.
  if (writePosition == size) file.Truncate(size);
  return false;
}

// True when the file was examined (with or without a block); false when it could not be
// opened, is shorter than a block, or a read or the truncation failed.
bool RemoveBlock(const FileSystem& fs, const std::string& path) {
  TagFile file(path, TagFile::Access::ReadWrite, fs);
  if (!file.IsOpen()) return false;
  const std::int64_t size = file.Size();
  if (size < kBlockSize) return false;
  std::uint8_t signature[3] = {};
  if (!file.ReadAt(size - kBlockSize, signature, sizeof signature)) return false;
  if (IsTagSignature(signature)) return file.Truncate(size - kBlockSize) && file.FlushData();
  return true;
}

}  // namespace

bool WriteID3v1Tag(const std::string& path, const ID3Tag& tag, bool clearReadOnly) {
  return WriteID3v1Tag(OperationFileSystem(), path, tag, clearReadOnly);
}

bool WriteID3v1Tag(const FileSystem& fs, const std::string& path, const ID3Tag& tag, bool clearReadOnly) {
  return WithReadOnlyCleared(fs, path, clearReadOnly, [&] { return WriteBlock(fs, path, tag); });
}

bool RemoveID3v1Tag(const std::string& path, bool clearReadOnly) {
  return RemoveID3v1Tag(OperationFileSystem(), path, clearReadOnly);
}

bool RemoveID3v1Tag(const FileSystem& fs, const std::string& path, bool clearReadOnly) {
  return WithReadOnlyCleared(fs, path, clearReadOnly, [&] { return RemoveBlock(fs, path); });
}

bool WriteID3v1Tag(const std::string& path, const ID3Tag& tag, bool clearReadOnly, std::error_code& error) {
  return WithCause(OperationFileSystem(), error,
                   [&](const FileSystem& fs) { return WriteID3v1Tag(fs, path, tag, clearReadOnly); });
}

bool RemoveID3v1Tag(const std::string& path, bool clearReadOnly, std::error_code& error) {
  return WithCause(OperationFileSystem(), error,
                   [&](const FileSystem& fs) { return RemoveID3v1Tag(fs, path, clearReadOnly); });
}

}  // namespace mdlID3
