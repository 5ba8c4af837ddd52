#pragma once
// The fuzz input as a file. MemFile: one anonymous in-memory file per process, reached
// through its /proc/self/fd path, so that the library opens and reads it like any file on
// disk. SongFile: a file in a folder of its own, for the writes that put a new file beside
// the song and rename it over the song.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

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

class SongFile {
 public:
  SongFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorlarip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    path_ = (folder_ / "song.mp3").string();
  }
  ~SongFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  SongFile(const SongFile&) = delete;
  SongFile& operator=(const SongFile&) = delete;

  const std::string& path() const { return path_; }

  void Set(const std::uint8_t* data, std::size_t size) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    WriteWhole(fd, data, size);
    ::close(fd);
  }

  std::vector<std::uint8_t> Get() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::vector<std::uint8_t> out = ReadWhole(fd);
    ::close(fd);
    return out;
  }

  // Nothing but the song in its folder: no new file was left beside it.
  bool Alone() const {
    return std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()) == 1;
  }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace fuzzutil
