#pragma once
// The fuzz input as a file: one anonymous in-memory file per process, reached through its
// /proc/self/fd path, so that the library opens and reads it like any file on disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzutil {

class MemFile {
 public:
  MemFile() {
    fd_ = ::memfd_create("zorlarip-fuzz", 0);
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemFile() { ::close(fd_); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  const std::string& path() const { return path_; }

  void Set(const std::uint8_t* data, std::size_t size) const {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }

  std::vector<std::uint8_t> Get() const {
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[65536];
    for (off_t pos = 0;;) {
      const ssize_t n = ::pread(fd_, chunk, sizeof chunk, pos);
      if (n < 0) std::abort();
      if (n == 0) break;
      out.insert(out.end(), chunk, chunk + n);
      pos += n;
    }
    return out;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace fuzzutil
