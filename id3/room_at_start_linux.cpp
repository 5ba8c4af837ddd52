// Room at a song's start on Linux: ext4 and XFS insert and remove whole blocks in place.
#include "id3/room_at_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>

#include "id3/file_system.h"

namespace mdlID3 {

#if defined(FALLOC_FL_INSERT_RANGE) && defined(FALLOC_FL_COLLAPSE_RANGE)

namespace {

// statfs(2) magic numbers (linux/magic.h).
constexpr long kExt4Magic = 0xEF53;  // ext2, ext3 and ext4 share it; only ext4 inserts ranges
constexpr long kXfsMagic = 0x58465342;

bool ShiftAtStart(const FileDescriptor& file, int mode, std::int64_t bytes) {
  std::error_code error;
  do {
    error = file.System().allocate(file.Get(), mode, 0, bytes);
  } while (error == std::errc::interrupted);
  return !error;
}

}  // namespace

std::int64_t RoomUnit(const FileDescriptor& file) {
  struct stat st {};
  struct statfs fs {};
  if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fstatfs(file.Get(), &fs) != 0)
    return 0;
  if (fs.f_type != kExt4Magic && fs.f_type != kXfsMagic) return 0;
  const std::int64_t unit = fs.f_bsize;
  return unit > 0 && unit <= kMaxRoomUnit ? unit : 0;
}

bool InsertRoomAtStart(const FileDescriptor& file, std::int64_t bytes) {
  return ShiftAtStart(file, FALLOC_FL_INSERT_RANGE, bytes);
}

bool RemoveRoomAtStart(const FileDescriptor& file, std::int64_t bytes) {
  return ShiftAtStart(file, FALLOC_FL_COLLAPSE_RANGE, bytes);
}

#else
#error "the Linux file layer needs FALLOC_FL_INSERT_RANGE; configure with -DZORLARIP_PORTABLE_POSIX=ON"
#endif

}  // namespace mdlID3
