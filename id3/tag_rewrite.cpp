#include "id3/tag_rewrite.h"

#include <algorithm>
#include <span>

#include "id3/io/copy_block.h"
#include "id3/frame_reencode.h"
#include "id3/frame_walk.h"
#include "id3/id3v2_parse.h"
#include "id3/mpeg_header.h"
#include "id3/io/replacement_file.h"
#include "id3/io/room_at_start.h"
#include "id3/tag_padding.h"
#include "id3/text_frame.h"
#include "id3/write_cause.h"

namespace mdlID3 {

namespace {

// Bytes of a frame's body read to learn what it stands for: the language and description
// of a comment fit in them; a description longer than that is no description this program
// writes.
constexpr std::int64_t kKeyBytes = 4096;

}  // namespace

std::string FrameKey(const std::string& id, const std::uint8_t* body, std::int64_t n, bool opaque) {
  const bool byLanguage = id == "COMM" || id == "USLT";
  const bool byDescription = id == "TXXX" || id == "WXXX";
  if (!byLanguage && !byDescription) return id;
  const std::int64_t start = byLanguage ? 4 : 1;
  if (opaque || n < start || body[0] > 3) return id + std::string(1, '\x01');
  std::string key = id + '\0';
  if (byLanguage) key.append(reinterpret_cast<const char*>(body + 1), 3) += '\0';
  return key + BytesToString(body + start, static_cast<std::int32_t>(n - start), body[0], true);
}


Piece KeptPiece(const ID3Frame& kept, std::int32_t versionSelector) {
  // Version 2.3 has no UTF-8 and no UTF-16 without a mark: such texts are given the mark.
  ID3Frame reencoded;
  const bool reencode = versionSelector == 0 && kept.Size > 0 && !kept.Data.empty() && kept.Data[0] >= 2 &&
                        HasTextEncoding(kept.FrameID);
  if (reencode) {
    reencoded = kept;
    ReencodeForVersion23(reencoded);
  }
  const ID3Frame& frame = reencode ? reencoded : kept;
  Piece piece;
  piece.bytes.resize(static_cast<std::size_t>(std::max<std::int32_t>(frame.Size, 0)) + 10);
  WriteKeptFrame(piece.bytes.data(), frame, versionSelector);
  piece.id.assign(reinterpret_cast<const char*>(piece.bytes.data()), 4);
  piece.key = FrameKey(frame.FrameID, piece.bytes.data() + 10,
                       std::min<std::int64_t>(static_cast<std::int64_t>(piece.bytes.size()) - 10, kKeyBytes), false);
  return piece;
}

namespace {

// The frames of the old tag as they will be copied, in their order. The walk is the
// reader's: every frame the reader shows is carried, or the walk reports that it cannot be.
class OldFrames {
 public:
  std::vector<Piece> pieces;

  // A version-2.3 or 2.4 tag whose bytes (header included) are `tag` in memory, or, when
  // `tag` is empty, the first `tagSize` bytes of `file`. False when a frame would be lost:
  // one that runs past the end of the tag.
  bool Walk34(TagFile& file, const std::vector<std::uint8_t>& tag, std::int64_t tagSize) {
    file_ = &file;
    memory_ = &tag;
    std::uint8_t header[10];
    if (!Read(0, 10, header)) return false;
    version_ = header[3];
    const bool tagUnsync = version_ == 4 && (header[5] & 0x80);
    const std::int64_t bodyLength = tagSize - 10;
    const std::int64_t end = bodyLength - ((version_ == 4 && (header[5] & 0x10)) ? 10 : 0);
    const std::int64_t start = (header[5] & 0x40) ? ReadExtendedHeader(*this, version_, bodyLength).length : 0;
    bool whole = true;
    const WalkResult walked = WalkFrames34(*this, version_, start, end, [&](const WalkedFrame& frame) {
      // A piece without a sound identifier is passed over, as the reader passes over it.
      if (IsSoundFrameID(frame.header)) whole = Add(frame.header, 10 + frame.body, frame.size, tagUnsync) && whole;
    });
    return whole && !(walked.end == WalkEnd::RunsPastEnd && walked.lastSound);
  }

  // A version-2.2 tag in memory, header included and unsynchronisation undone: its frames in
  // their version-2.3 form, written for `versionSelector`. False when a frame would be lost: one without a version-2.3
  // form (an identifier the map does not know, "CRM", a picture or link too short to
  // convert) or one that runs past the end of the tag. Frames without content are dropped.
  bool Walk22(const std::vector<std::uint8_t>& tag, std::int32_t versionSelector) {
    memory_ = &tag;
    bool whole = true;
    const auto bodyLength = static_cast<std::int64_t>(tag.size()) - 10;
    const WalkResult walked = WalkFrames22(*this, bodyLength, [&](const WalkedFrame& walkedFrame) {
      if (!IsSoundFrameID22(walkedFrame.header) || walkedFrame.size == 0) return;
      ID3Frame frame;
      frame.FrameID = BytesToString(walkedFrame.header, 3, 0, false);
      frame.Size = static_cast<std::int32_t>(walkedFrame.size);
      const auto from = tag.begin() + 10 + walkedFrame.body;
      frame.Data.assign(from, from + walkedFrame.size);
      if (frame.FrameID != "CRM") UpgradeFrame(frame);
      if (frame.FrameID.size() != 4) {
        whole = false;
        return;
      }
      Piece piece = KeptPiece(frame, versionSelector);
      pieces.push_back(std::move(piece));
    });
    return whole && !(walked.end == WalkEnd::RunsPastEnd && walked.lastSound);
  }

  // The walk's view of the tag body: the bytes behind the tag header, zeros where the tag
  // holds none.
  void CopyOut(std::int64_t pos, std::int64_t n, std::uint8_t* out) const {
    if (!Read(10 + pos, n, out)) std::fill(out, out + n, 0);
  }

 private:
  bool Read(std::int64_t pos, std::int64_t n, std::uint8_t* out) const {
    if (memory_->empty()) return file_->ReadAt(pos, out, static_cast<std::size_t>(n));
    if (pos < 0 || pos + n > static_cast<std::int64_t>(memory_->size())) return false;
    std::copy_n(memory_->begin() + pos, n, out);
    return true;
  }

  bool Add(const std::uint8_t* header, std::int64_t body, std::int64_t size, bool tagUnsync) {
    const std::string id(reinterpret_cast<const char*>(header), 4);
    const std::uint8_t flags = header[9];
    bool opaque;
    std::int64_t extra = 0;
    bool unsync = false;
    if (version_ == 3) {
      opaque = (flags & 0xC0) != 0;
      extra = (flags & 0x20) ? 1 : 0;
    } else {
      opaque = (flags & 0x0C) != 0;
      extra = ((flags & 0x40) ? 1 : 0) + ((flags & 0x01) ? 4 : 0);
      unsync = tagUnsync || (flags & 0x02);
    }
    std::vector<std::uint8_t> prefix(static_cast<std::size_t>(std::min(size, kKeyBytes)));
    if (!prefix.empty() && !Read(body, static_cast<std::int64_t>(prefix.size()), prefix.data())) return false;
    std::int64_t held = static_cast<std::int64_t>(prefix.size());
    if (unsync) held -= RemoveUnsync(prefix.data(), static_cast<std::int32_t>(held));

    Piece piece;
    piece.id = id;
    piece.key = FrameKey(id, prefix.data() + std::min(extra, held), std::max<std::int64_t>(held - extra, 0), opaque);
    // A version-2.3 tag whose writer used the encodings of 2.4 is mended as it is carried:
    // version 2.3 has only encodings 0 and 1.
    if (version_ == 3 && !opaque && extra == 0 && held > 0 && prefix[0] >= 2 && HasTextEncoding(id))
      return AddReencoded(header, body, size, std::move(piece));
    piece.bytes.assign(header, header + 10);
    // A 2.4 frame whose writer gave it a 2.3-style size (which the walk reads) gets the
    // syncsafe size its version has.
    EncodeSize(static_cast<std::int32_t>(size), version_ == 4, piece.bytes.data() + 4);
    // The new tag does not declare unsynchronisation for all its frames (the given ones are
    // written plain), so a frame that relied on that declaration says so itself.
    if (tagUnsync) piece.bytes[9] |= 0x02;
    if (memory_->empty()) {
      piece.from = body;
      piece.length = size;
    } else {
      piece.bytes.insert(piece.bytes.end(), memory_->begin() + body, memory_->begin() + body + size);
    }
    pieces.push_back(std::move(piece));
    return true;
  }

  bool AddReencoded(const std::uint8_t* header, std::int64_t body, std::int64_t size, Piece piece) {
    ID3Frame frame;
    frame.FrameID = piece.id;
    frame.Data.resize(static_cast<std::size_t>(size));
    if (!Read(body, size, frame.Data.data())) return false;
    frame.Size = static_cast<std::int32_t>(size);
    ReencodeForVersion23(frame);
    piece.bytes.assign(header, header + 10);
    EncodeSize(frame.Size, false, piece.bytes.data() + 4);
    piece.bytes.insert(piece.bytes.end(), frame.Data.begin(), frame.Data.end());
    pieces.push_back(std::move(piece));
    return true;
  }

  TagFile* file_ = nullptr;
  const std::vector<std::uint8_t>* memory_ = nullptr;
  std::int32_t version_ = 3;
};

// The new tag whole in memory: `header`, the pieces (the bytes they take from the old tag
// read from `file`), then zeros up to `size` bytes.
bool TagInMemory(const std::uint8_t* header, const std::vector<Piece>& pieces, TagFile& file, std::int64_t size,
                 std::vector<std::uint8_t>& tag) {
  tag.assign(header, header + 10);
  for (const Piece& piece : pieces) {
    tag.insert(tag.end(), piece.bytes.begin(), piece.bytes.end());
    const std::size_t at = tag.size();
    tag.resize(at + static_cast<std::size_t>(piece.length));
    if (piece.length > 0 && !file.ReadAt(piece.from, tag.data() + at, static_cast<std::size_t>(piece.length)))
      return false;
  }
  tag.resize(static_cast<std::size_t>(size), 0);
  return true;
}

enum class InPlace { Done, NotPossible, Failed };

// The new tag of a song that had none, written into room inserted at the file's start: the
// tag is made a whole number of the file system's blocks, its padding taking up the rest.
// A tag that cannot be written takes the room out again and fails. Between the two calls
// the song has zeros in front of its audio, which players pass over as they pass over a
// tag: a process killed there leaves the audio whole but no tag.
InPlace WriteIntoInsertedRoom(TagFile& file, const std::vector<Piece>& pieces, std::int64_t needed) {
  const std::int64_t unit = RoomUnit(file.Descriptor());
  if (unit <= 0) return InPlace::NotPossible;
  const std::int64_t size = (PaddedTagSize(needed, 0) + unit - 1) / unit * unit;
  if (size - 10 > kMaxTagBody) return InPlace::NotPossible;

  std::uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  EncodeSize(static_cast<std::int32_t>(size - 10), true, header + 6);
  std::vector<std::uint8_t> tag;
  if (!TagInMemory(header, pieces, file, size, tag)) return InPlace::Failed;

  if (!InsertRoomAtStart(file.Descriptor(), size)) return InPlace::NotPossible;
  if (file.WriteAt(0, tag.data(), tag.size()) && file.FlushData()) return InPlace::Done;
  RemoveRoomAtStart(file.Descriptor(), size);
  return InPlace::Failed;
}

}  // namespace

bool GivenFrame(const std::string& id, const std::string& text, std::int32_t versionSelector, Piece& piece) {
  piece = Piece{};
  if (!TextFrameBytes(id, text, versionSelector, piece.bytes)) return false;
  if (!piece.bytes.empty()) piece.id = id;
  return true;
}

bool FindOldTag(TagFile& file, std::int64_t fileSize, OldTag& old) {
  const std::int64_t got = file.ReadSomeAt(0, old.header, sizeof old.header);
  if (got < 0) return false;
  // A header cut short by the end of the file is no tag.
  if (got < static_cast<std::int64_t>(sizeof old.header)) return true;
  old.version = old.header[3];
  // A tag that claims more than the file holds leaves no audio behind it.
  old.size = std::min<std::int64_t>(ID3v2TagSizeOf(old.header), fileSize);
  return true;
}

bool OldPieces(TagFile& file, const OldTag& old, std::int32_t version, std::vector<Piece>& pieces,
               const KeptFrames* parsed) {
  if (old.size == 0) return true;
  // A tag of a major version this library does not know cannot be walked: writing over it
  // would lose its frames, and writing in front of it would leave its header as audio.
  if (!old.Walkable()) {
    NoteCause(file.Descriptor().System(), WriteError::FrameNotCarried);
    return false;
  }
  const std::uint8_t* header = old.header;
  std::vector<std::uint8_t> inMemory;
  if (header[3] == 2 || (header[3] == 3 && (header[5] & 0x80))) {
    // Unsynchronisation of a whole version-2.2 or 2.3 tag must be undone before its frames
    // can be found; the new tag holds them plain. A version-2.2 tag is read whole, since its
    // frames are converted.
    inMemory.resize(static_cast<std::size_t>(old.size));
    if (!file.ReadAt(0, inMemory.data(), inMemory.size())) return false;
    if (header[5] & 0x80) {
      const std::int32_t removed =
          RemoveUnsync(inMemory.data() + 10, static_cast<std::int32_t>(inMemory.size()) - 10);
      inMemory.resize(inMemory.size() - static_cast<std::size_t>(removed));
    }
  }
  OldFrames walk;
  bool whole;
  if (header[3] == 2)
    whole = walk.Walk22(inMemory, version == 4 ? 1 : 0);
  else if (header[3] == 3 && (header[5] & 0x80))
    whole = walk.Walk34(file, inMemory, static_cast<std::int64_t>(inMemory.size()));
  else
    whole = walk.Walk34(file, {}, old.size);
  // A frame the walk cannot carry is not dropped without a word, and a read that failed
  // (which looks like the end of the tag) builds nothing.
  if (!whole || file.ReadFailed()) {
    if (!file.ReadFailed()) NoteCause(file.Descriptor().System(), WriteError::FrameNotCarried);
    return false;
  }
  if (header[3] == 2 || header[3] == version) {
    pieces = std::move(walk.pieces);
    return true;
  }
  // Into another major version: each frame in the form the reader gives it.
  KeptFrames kept;
  if (parsed == nullptr) {
    ID3Tag scratch;  // keep mode fills no field: this record only serves the walk
    ParseID3v2Tag(file, 0, scratch, &kept);
    if (file.ReadFailed()) return false;
    parsed = &kept;
  }
  for (const ID3Frame& frame : *parsed) pieces.push_back(KeptPiece(frame, version == 4 ? 1 : 0));
  return true;
}

std::int64_t NeededBytes(const std::vector<Piece>& pieces) {
  std::int64_t needed = 10;
  for (const Piece& piece : pieces) needed += static_cast<std::int64_t>(piece.bytes.size()) + piece.length;
  return needed;
}

bool PlaceTag(const std::string& path, TagFile& file, std::int64_t fileSize, const std::uint8_t* header,
              const std::vector<Piece>& pieces, std::int64_t oldSize, std::int64_t newSize, Placement placement,
              std::int64_t blockBytes, std::uint8_t* buffer, std::int32_t bufferSize) {
  // Without an old tag every piece is a given frame held in memory. An empty song has no
  // blocks to shift.
  if (placement == Placement::RoomOrCopy && oldSize == 0 && newSize > 0 && fileSize > 0) {
    const InPlace inPlace = WriteIntoInsertedRoom(file, pieces, NeededBytes(pieces));
    if (inPlace != InPlace::NotPossible) return inPlace == InPlace::Done;
  }
  if (oldSize > 0 && newSize == oldSize) {
    // The new tag fits in the old one's space: one write, and the audio is not touched.
    std::vector<std::uint8_t> tag;
    return TagInMemory(header, pieces, file, newSize, tag) && file.WriteAt(0, tag.data(), tag.size()) &&
           file.FlushData();
  }

  ReplacementFile out(path, file.Descriptor());
  if (!out.IsOpen()) return false;
  const CopyBlock copy(blockBytes, buffer, bufferSize);
  const std::span<std::uint8_t> block = copy.Get();
  if (newSize > 0) {
    // The bytes held in memory go out together: a tag of given frames is one write.
    std::vector<std::uint8_t> pending(header, header + 10);
    for (const Piece& piece : pieces) {
      pending.insert(pending.end(), piece.bytes.begin(), piece.bytes.end());
      if (piece.length == 0) continue;
      if (!out.File().Write(pending.data(), pending.size()) ||
          !out.AppendFrom(file.Descriptor(), piece.from, piece.length, block))
        return false;
      pending.clear();
    }
    pending.resize(pending.size() + static_cast<std::size_t>(newSize - NeededBytes(pieces)), 0);
    if (!out.File().Write(pending.data(), pending.size())) return false;
  }
  return out.AppendFrom(file.Descriptor(), oldSize, fileSize - oldSize, block) && out.Commit();
}

}  // namespace mdlID3
