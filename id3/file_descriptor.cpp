#include "id3/file_descriptor.h"

#include "id3/system_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mdlID3 {

namespace {

// Repeats `once(out, count, done)`, one system call reading up to count bytes into out with
// done bytes in, until n bytes or the end of the file. The count read, or -1.
template <class Once>
std::int64_t ReadFully(void* buffer, std::size_t n, Once once) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = once(out + done, n - done, done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor FileDescriptor::Open(const std::string& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::Close() {
  const int fd = Release();
  if (fd < 0) return true;
  // After an interrupted close the descriptor is already released on this system; calling
  // close again could close a descriptor another thread has just been given.
  return ::close(fd) == 0 || errno == EINTR;
}

std::int64_t FileDescriptor::Read(void* buffer, std::size_t n) const {
  if (fd_ < 0) return -1;
  return ReadFully(buffer, n, [this](char* out, std::size_t count, std::size_t) { return ::read(fd_, out, count); });
}

std::int64_t FileDescriptor::ReadAt(std::int64_t position, void* buffer, std::size_t n) const {
  if (fd_ < 0 || position < 0) return -1;
  return ReadFully(buffer, n, [this, position](char* out, std::size_t count, std::size_t done) {
    return ::pread(fd_, out, count, static_cast<off_t>(position) + static_cast<off_t>(done));
  });
}

namespace {

// Repeats `once(in, count, done)`, one system call writing up to count bytes of in with done
// bytes out, until all n are written. False on an error.
template <class Once>
bool WriteFully(const void* buffer, std::size_t n, Once once) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = once(in + done, n - done, done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Repeats a system call that a signal interrupted; true when it succeeded.
template <class Call>
bool Retried(Call call) {
  int rc;
  do {
    rc = call();
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

bool FileDescriptor::Write(const void* buffer, std::size_t n) const {
  if (fd_ < 0) return false;
  return WriteFully(buffer, n, [this](const char* in, std::size_t count, std::size_t) {
    return SystemCalls::Write(fd_, in, count);
  });
}

bool FileDescriptor::WriteAt(std::int64_t position, const void* buffer, std::size_t n) const {
  if (fd_ < 0 || position < 0) return false;
  return WriteFully(buffer, n, [this, position](const char* in, std::size_t count, std::size_t done) {
    return SystemCalls::WriteAt(fd_, in, count, static_cast<off_t>(position) + static_cast<off_t>(done));
  });
}

bool FileDescriptor::Truncate(std::int64_t size) const {
  if (fd_ < 0 || size < 0) return false;
  return Retried([&] { return SystemCalls::Truncate(fd_, static_cast<off_t>(size)); });
}

bool FileDescriptor::FlushData() const {
  return fd_ >= 0 && Retried([this] { return SystemCalls::FlushData(fd_); });
}

}  // namespace mdlID3
