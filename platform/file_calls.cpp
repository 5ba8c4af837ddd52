/*
 * Builds the table of real system calls once and lets a test swap in another table through an
 * atomic pointer, which ActiveFileCalls reads on every call. Each FileCallsOverride saves the
 * pointer it replaced and restores it when destroyed. Overrides therefore nest correctly only when
 * they are destroyed in the reverse order of their creation.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace Platform {
namespace {

FileCalls MakeSystemCalls() {
  FileCalls calls;
  calls.open = [](int folder, const char* path, int flags, unsigned mode) { return ::openat(folder, path, flags, mode); };
  calls.read = [](int fd, void* buffer, std::size_t n) { return ::read(fd, buffer, n); };
  calls.write = [](int fd, const void* buffer, std::size_t n) { return ::write(fd, buffer, n); };
  calls.truncate = [](int fd, off_t size) { return ::ftruncate(fd, size); };
  // An offset of 0 with a length of 0 covers the whole file, from its start to its end.
  calls.startWriteBack = [](int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); };
  calls.flushData = [](int fd) { return ::fdatasync(fd); };
  calls.flushFolder = [](int fd) { return ::fsync(fd); };
  calls.status = [](int fd, struct stat& status) { return ::fstat(fd, &status); };
  calls.statusAt = [](int folder, const char* name, struct stat& status) {
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW);
  };
  calls.getAttribute = [](int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
  };
  calls.setAttribute = [](int fd, const char* name, const void* value, std::size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
  };
  calls.lock = [](int fd) {
    // A zeroed flock has l_start and l_len at 0, which covers the whole file however far it grows.
    // It also has l_pid at 0, which an open file description's lock requires.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // F_OFD_SETLK fails at once, rather than waiting, when another holder has a conflicting lock.
    return ::fcntl(fd, F_OFD_SETLK, &whole);
  };
  calls.rename = [](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    return ::renameat2(fromFolder, from, toFolder, to, flags);
  };
  calls.link = [](int fromFolder, const char* from, int toFolder, const char* to) {
    return ::linkat(fromFolder, from, toFolder, to, 0);
  };
  calls.unlink = [](int folder, const char* name) { return ::unlinkat(folder, name, 0); };
  calls.close = [](int fd) { return ::close(fd); };
  return calls;
}

// Null means no override is in place, so the system table is used.
std::atomic<const FileCalls*> active{nullptr};

}  // namespace

const FileCalls& SystemFileCalls() {
  // Built on first use, and the initialization of a local static is thread-safe.
  static const FileCalls calls = MakeSystemCalls();
  return calls;
}

const FileCalls& ActiveFileCalls() {
  const FileCalls* calls = active.load(std::memory_order_acquire);
  return calls != nullptr ? *calls : SystemFileCalls();
}

FileCallsOverride::FileCallsOverride(const FileCalls& calls) : previous_(active.exchange(&calls)) {}

FileCallsOverride::~FileCallsOverride() { active.store(previous_); }

}  // namespace Platform
