#pragma once
// Internal to the tag library: where the audio of a file starts, that is, the ID3v2 tags
// in front of it and the first MPEG audio frame sync.
#include <cstddef>
#include <cstdint>

#include "id3/io/file_window.h"

namespace mdlID3 {

// The first block of the frame search. When the first header lies right behind the tag,
// as it does in most files, this one small read finds it (and its VBR header).
inline constexpr std::size_t kSyncFirstBlock = 4 * 1024;
// The largest block, which later blocks double up to: megabytes of non-audio data before
// the first frame cost a few hundred reads.
inline constexpr std::size_t kSyncSearchBlock = 64 * 1024;

// The total size of the ID3v2 tag whose 10-byte header this is (body, header and any
// footer), or 0 when the bytes are no tag header or give a size past 2^31.
std::int32_t ID3v2TagSizeOf(const std::uint8_t* header);

// Finds the first position p with start <= p <= size - 4 where byte p is 0xFF and byte
// p + 1 has its top three bits set: first among the bytes the window holds from start on,
// then reading the file in blocks of candidate positions that start at kSyncFirstBlock (or
// blockSize when smaller) and double up to blockSize.
// On success stores p and the four bytes there. A read error or a file that shrank under
// us ends the search as if no sync were there.
bool FindFrameSync(FileWindow& window, std::int64_t start, std::int64_t size, std::int64_t& position,
                   std::uint8_t header[4], std::size_t blockSize = kSyncSearchBlock);

}  // namespace mdlID3
