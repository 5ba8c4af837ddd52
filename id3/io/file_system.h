#pragma once
// Internal to the tag library: the file system as an operation reaches it. Every call by
// which an operation opens, reads, changes or flushes a file or a folder goes through the
// FileSystem handed to that operation, and through the descriptors it opens with it: the
// file layer of the system (SystemFileSystem) behind the operations of id3.h, and in the tests one
// that ends the process, cuts a write or fails a call at a chosen instant, on the same
// build of the library. Nothing here is process-wide: each operation is handed its own.
//
// Each call is the system call it names, retried by nobody: a failure is -1 (or a set
// error code) with the system's error in `error`, EINTR included.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "id3/id3.h"

namespace mdlID3 {

// What a status call reports of a file: the part the library uses, the same on every system.
struct FileStatus {
  enum class Type { Regular, Folder, Link, Other };
  Type type = Type::Other;
  std::uint64_t device = 0, inode = 0;  // together, the file's identity on this machine
  std::int64_t size = 0;
  unsigned mode = 0;  // the permission bits, set-user-id, set-group-id and sticky (07777)
  std::uint32_t owner = 0, group = 0;
};

// What the library asks of the file system a file is on: its kind (the statfs(2) magic
// number on Linux; 0 where the system names none) and its block size.
struct VolumeStatus {
  std::uint64_t kind = 0;
  std::int64_t blockSize = 0;
};

struct FileSystem {
  // open(2) of `path` relative to the folder `folder` (AT_FDCWD: the working folder), with
  // O_CLOEXEC added: the descriptor, or -1.
  std::function<int(int folder, const char* path, int flags, unsigned mode, std::error_code& error)> open;
  // read(2) at the current position when `position` is negative, else pread(2): the count,
  // or -1.
  std::function<std::int64_t(int fd, void* buffer, std::size_t n, std::int64_t position, std::error_code& error)>
      read;
  // write(2) or pwrite(2), as read: the count written, or -1.
  std::function<std::int64_t(int fd, const void* buffer, std::size_t n, std::int64_t position,
                             std::error_code& error)>
      write;
  std::function<std::error_code(int fd, std::int64_t size)> truncate;  // ftruncate(2)
  std::function<std::error_code(int fd, int mode, std::int64_t position, std::int64_t length)>
      allocate;  // fallocate(2); the portable layer has none: ENOTSUP
  std::function<std::error_code(int fromFolder, const char* from, int toFolder, const char* to, int flags)>
      link;  // linkat(2)
  std::function<std::error_code(int fromFolder, const char* from, int toFolder, const char* to)>
      rename;                                                       // renameat(2)
  std::function<std::error_code(int folder, const char* name)> unlink;  // unlinkat(2) of a file
  std::function<std::error_code(int fd)> flushData;  // fdatasync(2); fsync(2) on the portable layer
  std::function<std::error_code(int fd)> flush;                      // fsync(2)
  // close(2). The descriptor is gone whatever the result; an error reports that earlier
  // writes were lost.
  std::function<std::error_code(int fd)> close;
  std::function<std::error_code(int fd, FileStatus& status)> status;  // fstat(2)
  // fstatat(2) of `path` relative to `folder` (AT_FDCWD: the working folder); a symbolic
  // link itself, not where it leads, unless `followLink`.
  std::function<std::error_code(int folder, const char* path, bool followLink, FileStatus& status)> statusAt;
  // fchmod(2), with the bits of FileStatus::mode.
  std::function<std::error_code(int fd, unsigned mode)> changeMode;
  // fchown(2); an id of -1 leaves that one as it is.
  std::function<std::error_code(int fd, std::uint32_t owner, std::uint32_t group)> changeOwner;
  // fcntl(2) F_SETFL without O_NONBLOCK, which a song is opened with so that the open of a
  // named pipe does not wait; a layer without the flag does nothing.
  std::function<std::error_code(int fd)> endNonBlocking;
  // The path's absolute form with every symbolic link, "." and ".." resolved.
  std::function<std::error_code(const char* path, std::string& resolved)> resolve;
  // fstatfs(2); the portable layer has none: ENOTSUP.
  std::function<std::error_code(int fd, VolumeStatus& status)> volumeStatus;
  // The names of the file's extended attributes (flistxattr(2)), each ended by a zero byte;
  // the value of one (fgetxattr(2)); a value given to one (fsetxattr(2)). The portable layer
  // has none: ENOTSUP.
  std::function<std::error_code(int fd, std::string& names)> listAttributes;
  std::function<std::error_code(int fd, const char* name, std::string& value)> getAttribute;
  std::function<std::error_code(int fd, const char* name, const std::string& value)> setAttribute;
  // Where an operation notes a cause of failure of its own (NoteCause): a table that
  // records causes (WithCause) takes it; the system's tables have none.
  std::function<void(const std::error_code& cause)> noteCause;
};

// What a layer answers for a call its system does not have.
inline std::error_code NotSupported() { return std::make_error_code(std::errc::operation_not_supported); }

// The calls that POSIX.1-2008 names (io/posix/file_calls.cpp): allocate, volumeStatus and the
// extended attributes fail with ENOTSUP, and flushData is fsync(2). The portable layer is
// this table; the Linux layer starts from it.
FileSystem PosixFileCalls();
// The user the process acts as, as FileStatus::owner names users (geteuid(2); 0 on Windows,
// whose layer names no owners).
std::uint32_t ProcessOwner();

// The path's absolute form, as FileSystem::resolve gives it (io/posix/canonical_path.cpp:
// apart, since the standard library's own resolution needs more than POSIX.1-2008 declares).
std::error_code CanonicalPath(const char* path, std::string& resolved);

// The Windows calls (io/windows/file_system.cpp), as the same table: each FileSystem made here
// owns the handles opened through it, and closes what is still open when its last copy goes.
FileSystem WindowsFileCalls();

// The file layer of this system, behind every operation of id3.h: the Linux one
// (io/linux/), the Windows one (io/windows/), or the portable POSIX one (io/portable/) on
// other systems and where the build option
// ZORLARIP_PORTABLE_POSIX asks for it.
const FileSystem& SystemFileSystem();

// The file layer for one operation of id3.h, which that operation's files are opened
// through: on Linux and the portable layer, SystemFileSystem(), which holds no state; on
// Windows, a table of handles of the operation's own, gone with it, so that operations share
// nothing (io/windows/file_system.cpp).
class OperationFileSystem {
 public:
  OperationFileSystem();
  OperationFileSystem(const OperationFileSystem&) = delete;
  OperationFileSystem& operator=(const OperationFileSystem&) = delete;
  operator const FileSystem&() const { return *fs_; }

 private:
  FileSystem own_;  // Windows: the operation's own table
  const FileSystem* fs_;
};

// The writing operations of id3.h, on `fs`.
bool WriteID3v1Tag(const FileSystem& fs, const std::string& path, const ID3Tag& tag, bool clearReadOnly);
bool RemoveID3v1Tag(const FileSystem& fs, const std::string& path, bool clearReadOnly);
bool WriteID3v2Tag(const FileSystem& fs, const std::string& path, const ID3Tag& tag, std::int32_t versionSelector,
                   bool discardOldFrames, bool clearReadOnly, std::uint8_t* buffer = nullptr,
                   std::int32_t bufferSize = 0);
bool RemoveID3v2Tag(const FileSystem& fs, const std::string& path, bool clearReadOnly,
                    std::uint8_t* buffer = nullptr, std::int32_t bufferSize = 0);
bool UpdateID3v2Tag(const FileSystem& fs, const std::string& path, const std::vector<FrameText>& frames);

}  // namespace mdlID3
