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
};

// The calls that POSIX.1-2008 names (posix_file_calls.cpp): allocate fails with ENOTSUP and
// flushData is fsync(2). The portable layer is this table; the Linux layer starts from it.
FileSystem PosixFileCalls();

// The Windows calls (file_system_windows.cpp), as the same table: each FileSystem made here
// owns the handles opened through it, and closes what is still open when its last copy goes.
FileSystem WindowsFileCalls();

// The file layer of this system, behind every operation of id3.h: the Linux one
// (file_system_linux.cpp), the Windows one (file_system_windows.cpp), or the portable POSIX
// one (file_system_posix.cpp) on other systems and where the build option
// ZORLARIP_PORTABLE_POSIX asks for it.
const FileSystem& SystemFileSystem();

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
