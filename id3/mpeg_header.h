#pragma once
// Internal to the tag library: the search for the first MPEG audio frame sync.
#include <cstddef>
#include <cstdint>

#include "id3/tag_file.h"

namespace mdlID3 {

// Bytes read per system call while looking for the first frame. Large enough that
// megabytes of non-audio data before the first frame cost a few hundred reads.
inline constexpr std::size_t kSyncSearchBlock = 64 * 1024;

// Finds the first position p with start <= p <= size - 4 where byte p is 0xFF and byte
// p + 1 has its top three bits set, reading the file in blocks of blockSize candidate
// positions. On success stores p and the four bytes there. A read error or a file that
// shrank under us ends the search as if no sync were there.
bool FindFrameSync(TagFile& file, std::int64_t start, std::int64_t size, std::int64_t& position,
                   std::uint8_t header[4], std::size_t blockSize = kSyncSearchBlock);

}  // namespace mdlID3
