// The portable POSIX and the Windows layers have no call that inserts room into a file: the
// writer always copies the song into a new file where the tag grows past its room.
#include "id3/io/room_at_start.h"

namespace mdlID3 {

std::int64_t RoomUnit(const FileDescriptor&) { return 0; }
bool InsertRoomAtStart(const FileDescriptor&, std::int64_t) { return false; }
bool RemoveRoomAtStart(const FileDescriptor&, std::int64_t) { return false; }

}  // namespace mdlID3
