#pragma once
// Internal to the tag library: the one walk over the frames of an ID3v2 tag body, shared by
// the reader (which fills the record or keeps the frames for the writer) and by the update
// (which copies the frames it does not replace). Whatever one of them walks past, the
// others walk past the same way, so a frame the reader shows is never dropped by a rewrite.
//
// A body is any type with CopyOut(position, count, out): the bytes of the body from the
// first byte behind the tag header, zeros wherever it holds none.
#include <cstdint>

#include "id3/id3.h"

namespace mdlID3 {

// Four characters of A-Z and 0-9: a frame header that a rewrite may carry. A piece whose
// identifier is anything else (zeros, lower case, a space, bytes above 0x7F) is walked past
// by its size, but never carried, so nothing inside it can later be read as a frame.
inline bool IsSoundFrameID(const std::uint8_t* id) {
  for (int i = 0; i < 4; ++i)
    if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9'))) return false;
  return true;
}

// Three characters of A-Z and 0-9: a sound version-2.2 identifier.
inline bool IsSoundFrameID22(const std::uint8_t* id) {
  for (int i = 0; i < 3; ++i)
    if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9'))) return false;
  return true;
}

// The extended header of a version-2.3 or 2.4 body whose tag header sets its flag.
struct ExtendedHeader {
  std::int64_t length = 0;  // where the frames start
  bool update = false;      // version 2.4: the tag updates an earlier one of its chain
};

// Some writers set the flag although no extended header follows: a frame identifier stands
// where its size would. Such a body's frames start at its first byte. (A real extended
// header's size begins with a zero byte, which no identifier does.)
template <class Body>
ExtendedHeader ReadExtendedHeader(Body& body, std::int32_t version, std::int64_t bodyLength) {
  std::uint8_t ext[6];
  body.CopyOut(0, 6, ext);
  if (IsSoundFrameID(ext)) return {};
  // An extended header too large to describe leaves no room for frames.
  if (ext[0] & 0x80) return {bodyLength + 1, false};
  if (version == 3) return {std::int64_t{DecodeSize(ext, false)} + 4, false};
  return {std::int64_t{DecodeSize(ext, true)}, (ext[5] & 0x40) != 0};
}

// Why a walk ended.
enum class WalkEnd {
  End,          // no room for another frame header: the frames are all walked
  Padding,      // a zero identifier: the padding has begun
  RunsPastEnd,  // a frame whose size runs past the end of the body
};

struct WalkResult {
  WalkEnd end = WalkEnd::End;
  // For RunsPastEnd: whether that last piece had a sound identifier, so that a frame, not
  // junk, ran past the end.
  bool lastSound = false;
};

// One frame as the walk finds it.
struct WalkedFrame {
  std::uint8_t header[10];  // versions 2.3 and 2.4; a version-2.2 header is its first 6 bytes
  std::int64_t body = 0;    // position of its content in the tag body
  std::int64_t size = 0;    // bytes of content, as the walk steps over them
};

// Versions 2.3 and 2.4, from `start` to `end` (the body without a footer). Calls
// onFrame(const WalkedFrame&) for every piece with a header that is not padding. A size that
// does not fit in the body ends the walk; a version-2.4 size is read plain instead of
// syncsafe when no frame identifier stands behind the syncsafe reading, as some writers
// store plain sizes.
template <class Body, class OnFrame>
WalkResult WalkFrames34(Body& body, std::int32_t version, std::int64_t start, std::int64_t end, OnFrame onFrame) {
  WalkedFrame frame;
  for (std::int64_t pos = start;;) {
    if (pos < 0 || pos > end - 10) return {};
    body.CopyOut(pos, 10, frame.header);
    pos += 10;
    const std::uint8_t* h = frame.header;
    if (h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0) return {WalkEnd::Padding};
    const WalkResult runsPast{WalkEnd::RunsPastEnd, IsSoundFrameID(h)};
    // A size too large for a signed 32-bit number runs past any body.
    if (h[4] & 0x80) return runsPast;
    std::int64_t size = DecodeSize(h + 4, version == 4);
    if (pos + size > end) return runsPast;
    if (pos + size + 4 <= end) {
      std::uint8_t nextId[4];
      body.CopyOut(pos + size, 4, nextId);
      if (!IsValidFrameID(nextId)) {
        size = DecodeSize(h + 4, false);
        if (pos + size > end) return runsPast;
      }
    }
    frame.body = pos;
    frame.size = size;
    onFrame(static_cast<const WalkedFrame&>(frame));
    pos += size;
  }
}

// Version 2.2: 6-byte headers, 24-bit sizes, from the body's first byte to `end`.
template <class Body, class OnFrame>
WalkResult WalkFrames22(Body& body, std::int64_t end, OnFrame onFrame) {
  WalkedFrame frame;
  for (std::int64_t pos = 0;;) {
    if (pos < 0 || pos > end - 6) return {};
    body.CopyOut(pos, 6, frame.header);
    pos += 6;
    const std::uint8_t* h = frame.header;
    if (h[0] == 0 && h[1] == 0 && h[2] == 0) return {WalkEnd::Padding};
    const std::int64_t size = (h[3] << 16) | (h[4] << 8) | h[5];
    if (pos + size > end) return {WalkEnd::RunsPastEnd, IsSoundFrameID22(h)};
    frame.body = pos;
    frame.size = size;
    onFrame(static_cast<const WalkedFrame&>(frame));
    pos += size;
  }
}

}  // namespace mdlID3
