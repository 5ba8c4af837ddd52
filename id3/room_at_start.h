#pragma once
// Internal to the tag library: room at the start of a file, made without moving the bytes
// behind it, where the file system can shift a file's blocks (ext4 and XFS can; others
// refuse, and the caller copies instead).
#include <cstdint>

#include "id3/file_descriptor.h"

namespace mdlID3 {

// The unit in which room can be made in `file`: its file system's block size; 0 when the
// file is no regular file, or this system cannot insert room at all.
std::int64_t RoomUnit(const FileDescriptor& file);
// Puts `bytes` (a multiple of RoomUnit) of zeros in front of the file's first byte. False,
// with the file unchanged, when the file system refuses.
bool InsertRoomAtStart(const FileDescriptor& file, std::int64_t bytes);
// Takes `bytes` at the file's start out again, whatever they hold.
bool RemoveRoomAtStart(const FileDescriptor& file, std::int64_t bytes);

}  // namespace mdlID3
