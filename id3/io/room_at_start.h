#pragma once
// Internal to the tag library: room at the start of a file, made without moving the bytes
// behind it. Only ext4 and XFS are trusted with it: they shift a file's blocks in one step
// of their journal. Other file systems that accept the call may move the end of the file
// first and then copy, and a failure between leaves a longer, shifted file; there the
// caller copies the song instead.
#include <cstdint>

#include "id3/io/file_descriptor.h"

namespace mdlID3 {

// The largest unit in which room is made: a file system with larger blocks gets a copy,
// not a tag padded to such a block.
inline constexpr std::int64_t kMaxRoomUnit = 64 * 1024;

// The unit in which room can be made in `file`: the block size of its ext4 or XFS file
// system, up to kMaxRoomUnit; 0 when room cannot be made in it.
std::int64_t RoomUnit(const FileDescriptor& file);
// Puts `bytes` (a multiple of RoomUnit) of zeros in front of the file's first byte. False,
// with the file unchanged, when the file system refuses.
bool InsertRoomAtStart(const FileDescriptor& file, std::int64_t bytes);
// Takes `bytes` at the file's start out again, whatever they hold.
bool RemoveRoomAtStart(const FileDescriptor& file, std::int64_t bytes);

}  // namespace mdlID3
