/*
 * Wraps a POSIX descriptor for a file to be tagged. Open accepts only regular files and caches
 * their size; each write or truncate forgets that size, so Size asks fstat again. Reads and writes
 * loop over short transfers and EINTR. Read, Write and WriteAt move the shared file offset, while
 * ReadSomeAt and ReadAt use pread and leave it alone.
 */
#include "id3/tag_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlID3 {

bool TagFile::Open(const std::string& path, Access access) {
  Close();
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  do {
    fd_ = ::open(path.c_str(), flags);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return false;
  struct stat st {};
  // A directory opens read-only on POSIX but is no file to tag.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  size_ = static_cast<std::int64_t>(st.st_size);
  return true;
}

void TagFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // -1 marks the size as unknown; when no descriptor is open, Size returns it as is.
  size_ = -1;
}

std::int64_t TagFile::Size() const {
  if (size_ >= 0 || fd_ < 0) return size_;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  size_ = static_cast<std::int64_t>(st.st_size);
  return size_;
}

bool TagFile::Seek(std::int64_t position) {
  if (fd_ < 0 || position < 0) return false;
  return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

namespace {

// Retries short reads until n bytes or the end of the file; `once(out, count, done)` is one
// system call reading up to count bytes into out, done bytes in. The count read, or -1.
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
    // End of file: the count is short, so asking for 100 bytes 50 before the end returns 50, which
    // ReadAt treats as failure.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

std::int64_t TagFile::Read(void* buffer, std::size_t n) {
  if (fd_ < 0) return -1;
  return ReadFully(buffer, n, [&](char* out, std::size_t count, std::size_t) { return ::read(fd_, out, count); });
}

std::int64_t TagFile::ReadSomeAt(std::int64_t position, void* buffer, std::size_t n) {
  if (fd_ < 0 || position < 0) return -1;
  return ReadFully(buffer, n, [&](char* out, std::size_t count, std::size_t done) {
    // The offset advances by done, so a retry after a short pread continues where the last one
    // stopped.
    return ::pread(fd_, out, count, static_cast<off_t>(position) + static_cast<off_t>(done));
  });
}

bool TagFile::ReadAt(std::int64_t position, void* buffer, std::size_t n) {
  return ReadSomeAt(position, buffer, n) == static_cast<std::int64_t>(n);
}

bool TagFile::Write(const void* buffer, std::size_t n) {
  if (fd_ < 0) return false;
  // A write can grow the file, so the cached size is dropped before anything is written.
  size_ = -1;
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(fd_, in + done, n - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool TagFile::WriteAt(std::int64_t position, const void* buffer, std::size_t n) {
  // Seeks first, so this moves the shared offset that Read and Write also use.
  return Seek(position) && Write(buffer, n);
}

bool TagFile::Truncate(std::int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  size_ = -1;
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace mdlID3
