#pragma once
// Internal to the tag library: how large a rewritten ID3v2 tag is made.
#include <cstdint>

namespace mdlID3 {

// The largest tag body a syncsafe header size can describe.
inline constexpr std::int64_t kMaxTagBody = 0x0FFFFFFF;

// The total size of a tag that needs `needed` bytes and replaces one of `oldSize` bytes: the
// old size when the new tag fits in it, else room to spare (at least 1035 bytes of padding),
// so that later small edits fit in place.
inline std::int64_t PaddedTagSize(std::int64_t needed, std::int64_t oldSize) {
  if (needed <= oldSize) return oldSize;
  return (needed / 2048) * 2048 + (needed % 2048 < 1024 ? 2048 : 4096) + 10;
}

}  // namespace mdlID3
