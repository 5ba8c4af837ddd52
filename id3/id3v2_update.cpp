// Updating the ID3v2 tag at the start of a file: given frames replace the ones they stand
// for, every other frame is copied byte for byte. A tag that fits in the old one's space is
// written in place in one write; otherwise the new tag and the audio behind it, copied in
// blocks, go to a new file that takes the old one's place once it is whole. A file without
// a tag gets its tag in room inserted at its start where the file system allows, so its
// audio is not copied at all.
#include <algorithm>
#include <new>
#include <vector>

#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/tag_padding.h"
#include "id3/tag_rewrite.h"
#include "id3/write_cause.h"

namespace mdlID3 {

namespace {

// Each given frame takes the place of the first old frame it stands for; later ones it
// stands for are dropped; a frame that stands for none is added behind the old ones. False
// when a given text is too long for any frame.
bool Merge(std::vector<Piece> old, const std::vector<FrameText>& given, std::int32_t versionSelector,
           std::vector<Piece>& merged) {
  std::vector<Piece> built;
  std::vector<std::string> keys;
  for (const FrameText& frame : given) {
    Piece piece;
    if (!GivenFrame(frame.FrameID, frame.Text, versionSelector, piece)) return false;
    if (piece.bytes.empty()) continue;  // a blank text: the tag keeps what it has
    keys.push_back(FrameKey(frame.FrameID, piece.bytes.data() + 10,
                            static_cast<std::int64_t>(piece.bytes.size()) - 10, false));
    built.push_back(std::move(piece));
  }
  std::vector<bool> placed(built.size(), false);
  for (Piece& piece : old) {
    const auto match = std::find(keys.begin(), keys.end(), piece.key);
    if (match == keys.end()) {
      merged.push_back(std::move(piece));
      continue;
    }
    const auto index = static_cast<std::size_t>(match - keys.begin());
    if (!placed[index]) merged.push_back(std::move(built[index]));
    placed[index] = true;
  }
  for (std::size_t i = 0; i < built.size(); ++i)
    if (!placed[i]) merged.push_back(std::move(built[i]));
  return true;
}

bool AnyFrameToWrite(const std::vector<FrameText>& frames) {
  return std::any_of(frames.begin(), frames.end(),
                     [](const FrameText& frame) { return TextFrameSize(frame.FrameID, frame.Text, 0, true) > 10; });
}

bool UpdateTag(const FileSystem& fs, const std::string& path, const std::vector<FrameText>& frames) {
  // Opened for writing, though only read here: a song the caller may not write is refused,
  // and never replaced by a new file.
  TagFile file;
  if (!file.Open(path, TagFile::Access::ReadWrite, fs)) return false;
  // Nothing to put into the tag: nothing is done.
  if (!AnyFrameToWrite(frames)) return true;
  const std::int64_t fileSize = file.Size();
  OldTag old;
  if (fileSize < 0 || !FindOldTag(file, fileSize, old)) return false;
  const bool tagged = old.size > 0;
  // The tag keeps its version; a 2.2 tag becomes 2.3, a file without a tag gets 2.3.
  const std::int32_t version = tagged ? std::max<std::int32_t>(old.version, 3) : 3;
  std::vector<Piece> oldPieces;
  if (!OldPieces(file, old, version, oldPieces)) return false;

  std::vector<Piece> pieces;
  const std::int64_t oldSize = tagged ? old.size : 0;
  if (!Merge(std::move(oldPieces), frames, version == 4 ? 1 : 0, pieces) ||
      PaddedTagSize(NeededBytes(pieces), oldSize) - 10 > kMaxTagBody) {
    NoteCause(fs, WriteError::TagTooLarge);
    return false;
  }
  const std::int64_t newSize = PaddedTagSize(NeededBytes(pieces), oldSize);

  std::uint8_t newHeader[10] = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, 0, 0, 0, 0, 0};
  // Only the experimental mark stays: the extended header (its CRC and padding size would be
  // stale), the footer and tag-wide unsynchronisation are not written.
  if (tagged && old.version >= 3) newHeader[5] = old.header[5] & 0x20;
  EncodeSize(static_cast<std::int32_t>(newSize - 10), true, newHeader + 6);
  return PlaceTag(path, file, fileSize, newHeader, pieces, oldSize, newSize, Placement::RoomOrCopy,
                  std::max(newSize, fileSize - oldSize));
}

}  // namespace

bool UpdateID3v2Tag(const std::string& path, const std::vector<FrameText>& frames) {
  return UpdateID3v2Tag(OperationFileSystem(), path, frames);
}

bool UpdateID3v2Tag(const FileSystem& fs, const std::string& path, const std::vector<FrameText>& frames) {
  try {
    return UpdateTag(fs, path, frames);
  } catch (const std::bad_alloc&) {
    // Too large to hold in memory: the new file went with its owner; the song is unchanged.
    NoteCause(fs, std::make_error_code(std::errc::not_enough_memory));
    return false;
  }
}

bool UpdateID3v2Tag(const std::string& path, const std::vector<FrameText>& frames, std::error_code& error) {
  return WithCause(OperationFileSystem(), error,
                   [&](const FileSystem& fs) { return UpdateID3v2Tag(fs, path, frames); });
}

}  // namespace mdlID3
