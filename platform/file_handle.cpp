/*
 * Keeps one descriptor in fd_, where -1 means the handle owns nothing; OpenAt is the only place a
 * descriptor is taken in and Close the only place one is given back. Move construction, move
 * assignment and Close all put -1 back, so the destructor's Close finds nothing to release a
 * second time. Each method passes fd_ to the matching call of ActiveFileCalls() and turns its
 * result into true or false, retrying where a signal or a short transfer calls for it.
 */
#include "platform/file_handle.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/file_calls.h"

namespace Platform {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this check a self-move would close the descriptor it is about to keep, leaving fd_
  // naming a closed number.
  if (this != &other) {
    // The descriptor held before is released first, so adopting the other one cannot leak it.
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle FileHandle::Open(const std::string& path, int flags, unsigned mode) {
  // AT_FDCWD makes a relative path resolve against the current directory, as plain open(2) does.
  return OpenAt(AT_FDCWD, path, flags, mode);
}

FileHandle FileHandle::OpenAt(int folder, const std::string& name, int flags, unsigned mode) {
  FileHandle file;
  int fd;
  // Only an interrupted open is retried; any other failure leaves fd negative, which gives an
  // unopened handle.
  do {
    fd = ActiveFileCalls().open(folder, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  file.fd_ = fd;
  return file;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Cleared before the call, so a failing close still leaves the handle closed and a later Close
  // or the destructor does nothing.
  fd_ = -1;
  // Linux releases the descriptor even when close reports EINTR: it is never closed twice.
  return ActiveFileCalls().close(fd) == 0 || errno == EINTR;
}

std::int64_t FileHandle::Read(void* buffer, std::size_t n) const {
  std::size_t done = 0;
  // Partial reads add up: n 10 read as 4 then 6 returns 10, while 4 followed by end of file (0)
  // returns 4.
  while (done < n) {
    const ssize_t got = ActiveFileCalls().read(fd_, static_cast<char*>(buffer) + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    // An error returns -1 even when earlier passes already filled part of the buffer.
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool FileHandle::Write(const void* buffer, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ActiveFileCalls().write(fd_, static_cast<const char*>(buffer) + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;  // a write that makes no progress would loop for ever
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool FileHandle::Truncate(std::int64_t size) const { return ActiveFileCalls().truncate(fd_, size) == 0; }

void FileHandle::StartWriteBack() const { ActiveFileCalls().startWriteBack(fd_); }

bool FileHandle::FlushData() const { return ActiveFileCalls().flushData(fd_) == 0; }

bool FileHandle::FlushFolder() const { return ActiveFileCalls().flushFolder(fd_) == 0 || errno == EINVAL; }

bool FileHandle::Status(struct stat& status) const { return ActiveFileCalls().status(fd_, status) == 0; }

bool FileHandle::GetAttribute(const char* name, std::string& value, std::size_t limit) const {
  // The string is sized to limit so the call writes into its storage directly; a 12-byte value
  // read with limit 256 then shrinks it to 12.
  value.assign(limit, '\0');
  const ssize_t n = ActiveFileCalls().getAttribute(fd_, name, value.data(), value.size());
  if (n < 0) {
    value.clear();
    return false;
  }
  value.resize(static_cast<std::size_t>(n));
  return true;
}

bool FileHandle::SetAttribute(const char* name, const std::string& value) const {
  return ActiveFileCalls().setAttribute(fd_, name, value.data(), value.size()) == 0;
}

bool FileHandle::Lock() const { return ActiveFileCalls().lock(fd_) == 0; }

}  // namespace Platform
