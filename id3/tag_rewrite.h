#pragma once
// Internal to the tag library: the one engine that rewrites the ID3v2 tag at the start of a
// file, behind WriteID3v2Tag, RemoveID3v2Tag and UpdateID3v2Tag. It walks the old tag with
// the reader's walk, gives its frames as pieces of the new tag, and places the new tag: in
// place when it takes the old one's space, into room inserted at the start where the caller
// allows it, else through a new file that replaces the song.
//
// What an old tag's frames become is one rule, stated once in id3.h (the writer's section).
#include <cstdint>
#include <string>
#include <vector>

#include "id3/id3.h"
#include "id3/io/tag_file.h"

namespace mdlID3 {

// One part of the new tag: `bytes` as they are, then `length` bytes of the old file from
// `from`.
struct Piece {
  std::vector<std::uint8_t> bytes;
  std::int64_t from = 0;
  std::int64_t length = 0;
  std::string id;   // the frame's identifier in the new tag
  std::string key;  // what the frame stands for (see FrameKey); empty for a frame given by the caller
};

// What a frame stands for: its identifier, and for the frames that may appear several times
// in a tag, what tells them apart (the language and the description of a comment or lyrics,
// the description of a user text or address). `opaque` marks a compressed or encrypted body
// whose description cannot be read: such a frame stands only for itself.
std::string FrameKey(const std::string& id, const std::uint8_t* body, std::int64_t n, bool opaque);

// A record text's frame as the writer builds it (WriteTextFrame), in the version written;
// no bytes for a blank text. False when the text is too long for any frame: the write must
// be refused.
bool GivenFrame(const std::string& id, const std::string& text, std::int32_t versionSelector, Piece& piece);

// A frame in the form the reader keeps it (version 2.3), as a piece of a tag written for
// `versionSelector` (WriteKeptFrame).
Piece KeptPiece(const ID3Frame& frame, std::int32_t versionSelector);

// The tag at the start of a file, as a rewrite finds it.
struct OldTag {
  std::uint8_t header[10] = {};
  std::int64_t size = 0;  // the bytes it takes at the start of the file (never past its end); 0: none
  std::int32_t version = 0;  // the header's major version
  bool Walkable() const { return size > 0 && version >= 2 && version <= 4; }
};

// Reads the tag header at the start of `file`; false when a read fails.
bool FindOldTag(TagFile& file, std::int64_t fileSize, OldTag& old);

// The frames of `old` as pieces of a tag of major version `version` (3 or 4), in their
// order, by the rule above; none without a tag. False when a frame cannot be carried, the
// tag cannot be walked (a major version other than 2, 3 and 4) or a read fails: the
// one decision about the old tag, for the writer and the update alike.
// `parsed`, when given, holds the frames ParseID3v2Tag kept of this tag, so that the tag is
// not parsed a second time.
bool OldPieces(TagFile& file, const OldTag& old, std::int32_t version, std::vector<Piece>& pieces,
               const KeptFrames* parsed = nullptr);

// The bytes a tag of `pieces` needs, its 10-byte header included.
std::int64_t NeededBytes(const std::vector<Piece>& pieces);

// Where PlaceTag may put a tag that does not take the old one's space.
enum class Placement { CopyOnly, RoomOrCopy };

// Makes the file at `path` (open as `file`, `fileSize` bytes) a tag of `newSize` bytes
// (`header`, the pieces, zeros up to newSize; no tag when newSize is 0) followed by the
// file's bytes behind its first `oldSize`. The copy goes through a CopyBlock of `blockBytes`
// (the caller's `buffer` when large enough). With RoomOrCopy, a file without a tag gets its
// tag in room inserted at its start where the file system allows (`header` is then made
// anew, the tag padded to whole blocks). True when the result is on the disk.
bool PlaceTag(const std::string& path, TagFile& file, std::int64_t fileSize, const std::uint8_t* header,
              const std::vector<Piece>& pieces, std::int64_t oldSize, std::int64_t newSize, Placement placement,
              std::int64_t blockBytes, std::uint8_t* buffer = nullptr, std::int32_t bufferSize = 0);

}  // namespace mdlID3
