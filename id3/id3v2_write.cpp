// Writing and removing the ID3v2 tag at the start of a file: the record's frames and the
// old tag's on the engine the update uses (tag_rewrite.h), which places the tag in place or
// through a new file renamed over the song (id3.h says what each leaves when cut).
#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_parse.h"
#include "id3/io/read_only_mark.h"
#include "id3/tag_padding.h"
#include "id3/tag_rewrite.h"
#include "id3/write_cause.h"

namespace mdlID3 {

namespace {

// The writer: the record's frames, in their fixed order, then every frame of the old tag
// that no field of the record stands for, carried by the engine's one rule (tag_rewrite.h).
// The tag keeps its old size when it fits, else grows with padding; it never takes room
// inserted at the start, so its size is the same on every file system.
bool WriteTag(const FileSystem& fs, const std::string& path, const ID3Tag& tag, std::int32_t anySelector,
              bool discardOldFrames, std::uint8_t* buffer, std::int32_t bufferSize) {
  // Every call below takes the selector as 0 or 1.
  const std::int32_t versionSelector = anySelector == 0 ? 0 : 1;
  TagFile file;
  if (!file.Open(path, TagFile::Access::ReadWrite, fs)) return false;
  const std::int64_t fileSize = file.Size();
  OldTag old;
  if (fileSize < 0 || !FindOldTag(file, fileSize, old)) return false;
  const std::int32_t version = versionSelector == 0 ? 3 : 4;

  ID3Tag record = tag;
  record.Genre = GenreWithIndex(record.Genre);
  const std::string year = versionSelector == 0 ? "TYER" : "TDRC";
  const std::array<std::pair<std::string, const std::string*>, 12> textFrames = {{
      {"TPE1", &record.Artist}, {"TALB", &record.Album}, {"TIT2", &record.Title},
      {year, &record.Year}, {"TCON", &record.Genre}, {"COMM", &record.Comment},
      {"TRCK", &record.Track}, {"TENC", &record.Encoder}, {"WXXX", &record.URL},
      {"TCOP", &record.Copyright}, {"TCOM", &record.Composer}, {"TOPE", &record.OrigArtist},
  }};
  std::vector<Piece> pieces;
  for (const auto& [id, text] : textFrames) {
    Piece piece;
    if (!GivenFrame(id, *text, versionSelector, piece)) {
      NoteCause(fs, WriteError::TagTooLarge);
      return false;
    }
    if (!piece.bytes.empty()) pieces.push_back(std::move(piece));
  }
  if (!discardOldFrames) {
    // The old tag is parsed once: its frames serve a change of version, and the "SEEK" it
    // names leads to the tags it chains on to, whose frames (as the reader keeps them) the
    // new tag holds too; those tags stay behind it. The chain's own "SEEK" would point
    // elsewhere once the tag has a new size: it is not carried.
    KeptFrames first, chain;
    ID3Tag scratch;  // keep mode fills no field
    const std::int32_t next = old.Walkable() ? ParseID3v2Tag(file, 0, scratch, &first) : -1;
    if (file.ReadFailed()) return false;
    std::vector<Piece> kept;
    if (!OldPieces(file, old, version, kept, &first)) return false;
    ParseID3v2ChainFrom(file, next, scratch, &chain);
    if (file.ReadFailed()) return false;
    for (const ID3Frame& frame : chain) kept.push_back(KeptPiece(frame, versionSelector));
    for (Piece& piece : kept)
      if (!IsStandardFrame(piece.id) && piece.id != "SEEK") pieces.push_back(std::move(piece));
  }

  const std::int64_t newSize = PaddedTagSize(NeededBytes(pieces), old.size);
  if (newSize - 10 > kMaxTagBody) {
    NoteCause(fs, WriteError::TagTooLarge);
    return false;
  }
  std::uint8_t header[10] = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, 0, 0, 0, 0, 0};
  EncodeSize(static_cast<std::int32_t>(newSize - 10), true, header + 6);
  return PlaceTag(path, file, fileSize, header, pieces, old.size, newSize, Placement::CopyOnly,
                  fileSize - old.size, buffer, bufferSize);
}

// The remover: no tag in front of the audio.
bool RemoveTag(const FileSystem& fs, const std::string& path, std::uint8_t* buffer, std::int32_t bufferSize) {
  TagFile file;
  if (!file.Open(path, TagFile::Access::ReadWrite, fs)) return false;
  const std::int64_t fileSize = file.Size();
  OldTag old;
  if (fileSize < 0 || !FindOldTag(file, fileSize, old)) return false;
  if (old.size == 0) return true;
  return PlaceTag(path, file, fileSize, nullptr, {}, old.size, 0, Placement::CopyOnly, fileSize - old.size, buffer,
                  bufferSize);
}

}  // namespace

bool WriteID3v2Tag(const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::uint8_t* buffer,
                   std::int32_t bufferSize) {
  return WriteID3v2Tag(OperationFileSystem(), path, tag, versionSelector, discardOldFrames, clearReadOnly, buffer,
                       bufferSize);
}

bool WriteID3v2Tag(const FileSystem& fs, const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::uint8_t* buffer, std::int32_t bufferSize) {
  return WithReadOnlyCleared(fs, path, clearReadOnly, [&] {
    try {
      return WriteTag(fs, path, tag, versionSelector, discardOldFrames, buffer, bufferSize);
    } catch (const std::bad_alloc&) {
      // Too large to hold in memory: nothing was written yet.
      NoteCause(fs, std::make_error_code(std::errc::not_enough_memory));
      return false;
    }
  });
}

bool RemoveID3v2Tag(const std::string& path, bool clearReadOnly, std::uint8_t* buffer,
                    std::int32_t bufferSize) {
  return RemoveID3v2Tag(OperationFileSystem(), path, clearReadOnly, buffer, bufferSize);
}

bool WriteID3v2Tag(const std::string& path, const ID3Tag& tag, std::int32_t versionSelector, bool discardOldFrames,
                   bool clearReadOnly, std::error_code& error, std::uint8_t* buffer, std::int32_t bufferSize) {
  return WithCause(OperationFileSystem(), error, [&](const FileSystem& fs) {
    return WriteID3v2Tag(fs, path, tag, versionSelector, discardOldFrames, clearReadOnly, buffer, bufferSize);
  });
}

bool RemoveID3v2Tag(const std::string& path, bool clearReadOnly, std::error_code& error, std::uint8_t* buffer,
                    std::int32_t bufferSize) {
  return WithCause(OperationFileSystem(), error, [&](const FileSystem& fs) {
    return RemoveID3v2Tag(fs, path, clearReadOnly, buffer, bufferSize);
  });
}

bool RemoveID3v2Tag(const FileSystem& fs, const std::string& path, bool clearReadOnly, std::uint8_t* buffer,
                    std::int32_t bufferSize) {
  return WithReadOnlyCleared(fs, path, clearReadOnly, [&] {
    try {
      return RemoveTag(fs, path, buffer, bufferSize);
    } catch (const std::bad_alloc&) {
      NoteCause(fs, std::make_error_code(std::errc::not_enough_memory));
      return false;
    }
  });
}

}  // namespace mdlID3
