#pragma once
// The system calls the program's own files are made with, as a table, so that a test can end
// the process before any of them, cut a write or fail one with an error, and see what a user
// would find on the disk afterwards. Each call is the system's: -1 (or false) with errno set
// when it fails.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace Platform {

struct FileCalls {
  // openat(2); O_CLOEXEC is the caller's to add.
  std::function<int(int folder, const char* path, int flags, unsigned mode)> open;
  std::function<ssize_t(int fd, void* buffer, std::size_t n)> read;
  std::function<ssize_t(int fd, const void* buffer, std::size_t n)> write;
  std::function<int(int fd, off_t size)> truncate;
  // Starts writing the file's bytes back without waiting (a hint: its result is not used).
  std::function<void(int fd)> startWriteBack;
  std::function<int(int fd)> flushData;    // fdatasync(2)
  std::function<int(int fd)> flushFolder;  // fsync(2) of an open folder
  std::function<int(int fd, struct stat& status)> status;
  // fstatat(2) without following a link at the name.
  std::function<int(int folder, const char* name, struct stat& status)> statusAt;
  std::function<ssize_t(int fd, const char* name, void* value, std::size_t size)> getAttribute;
  std::function<int(int fd, const char* name, const void* value, std::size_t size)> setAttribute;
  // An exclusive lock of the whole file that does not wait (an open file description's lock,
  // so that two descriptors of one process exclude each other too).
  std::function<int(int fd)> lock;
  // renameat2(2): flags 0 replaces what has the new name, RENAME_NOREPLACE never does.
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)> rename;
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> link;
  std::function<int(int folder, const char* name)> unlink;
  std::function<int(int fd)> close;
};

// The system's own calls.
const FileCalls& SystemFileCalls();
// The table the program's files use now: the system's, unless a test has put another.
const FileCalls& ActiveFileCalls();

// Puts `calls` in the system's place while it lives (tests only; not for threads that make
// file calls meanwhile).
class FileCallsOverride {
 public:
  explicit FileCallsOverride(const FileCalls& calls);
  FileCallsOverride(const FileCallsOverride&) = delete;
  FileCallsOverride& operator=(const FileCallsOverride&) = delete;
  ~FileCallsOverride();

 private:
  const FileCalls* previous_;
};

}  // namespace Platform
