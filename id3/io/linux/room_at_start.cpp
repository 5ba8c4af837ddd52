// Room at a song's start on Linux: ext4 and XFS insert and remove whole blocks in place.
#include "id3/io/room_at_start.h"

#include <fcntl.h>

#include "id3/io/file_system.h"

namespace mdlID3 {

#if defined(FALLOC_FL_INSERT_RANGE) && defined(FALLOC_FL_COLLAPSE_RANGE)

namespace {

// statfs(2) magic numbers (linux/magic.h).
constexpr std::uint64_t kExt4Magic = 0xEF53;  // ext2, ext3 and ext4 share it; only ext4 inserts ranges
constexpr std::uint64_t kXfsMagic = 0x58465342;

bool ShiftAtStart(const FileDescriptor& file, int mode, std::int64_t bytes) {
  std::error_code error;
  do {
    error = file.System().allocate(file.Get(), mode, 0, bytes);
  } while (error == std::errc::interrupted);
  return !error;
}

}  // namespace

std::int64_t RoomUnit(const FileDescriptor& file) {
  FileStatus st;
  VolumeStatus volume;
  if (!file.IsOpen() || file.System().status(file.Get(), st) || st.type != FileStatus::Type::Regular ||
      file.System().volumeStatus(file.Get(), volume))
    return 0;
  if (volume.kind != kExt4Magic && volume.kind != kXfsMagic) return 0;
  const std::int64_t unit = volume.blockSize;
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
