#pragma once
// The fuzz input as a file for the readers: one anonymous in-memory file per process,
// reached through its /proc/self/fd path, so that the library opens and reads it like any
// file on disk. (The writes run over support/memory_file_system.h.)
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzutil {

// Every byte of `data` from the file's start, or the process ends: a harness cannot go on
// without its input.
inline void WriteWhole(int fd, const std::uint8_t* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

// The file's whole content, in one read where the system allows: a byte-wise stream costs
// more than the write under test.
inline std::vector<std::uint8_t> ReadWhole(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) std::abort();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size));
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return out;
}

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
    WriteWhole(fd_, data, size);
  }

  std::vector<std::uint8_t> Get() const { return ReadWhole(fd_); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace fuzzutil
