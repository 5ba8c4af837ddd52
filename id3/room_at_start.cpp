/*
 * Inserts or removes room at a file's start by asking fallocate to shift its blocks. Where the
 * system lacks the insert and collapse range modes, every call reports that it cannot.
 */
#include "id3/room_at_start.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace mdlID3 {

#if defined(FALLOC_FL_INSERT_RANGE) && defined(FALLOC_FL_COLLAPSE_RANGE)

namespace {

bool ShiftAtStart(const FileDescriptor& file, int mode, std::int64_t bytes) {
  int result;
  // Retried while a signal interrupts the call; the file system refuses a length that is not a
  // multiple of its block size.
  do {
    result = ::fallocate(file.Get(), mode, 0, static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::int64_t RoomUnit(const FileDescriptor& file) {
  struct stat st {};
  if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // A non-positive preferred I/O size gives 0, which means no room can be made.
  return st.st_blksize > 0 ? std::int64_t{st.st_blksize} : 0;
}

bool InsertRoomAtStart(const FileDescriptor& file, std::int64_t bytes) {
  return ShiftAtStart(file, FALLOC_FL_INSERT_RANGE, bytes);
}

bool RemoveRoomAtStart(const FileDescriptor& file, std::int64_t bytes) {
  return ShiftAtStart(file, FALLOC_FL_COLLAPSE_RANGE, bytes);
}

#else  // a system without these calls: the caller always copies

std::int64_t RoomUnit(const FileDescriptor&) { return 0; }
bool InsertRoomAtStart(const FileDescriptor&, std::int64_t) { return false; }
bool RemoveRoomAtStart(const FileDescriptor&, std::int64_t) { return false; }

#endif

}  // namespace mdlID3
