#pragma once
// One open file of the program, closed when its owner goes. Movable, never copied. Every
// call goes through the active file-call table (file_calls.h); reads and writes retry what a
// signal interrupted and what a short transfer left over. A call that fails returns false
// (or -1) with errno set.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  // openat(2) with O_CLOEXEC added, relative to the open folder `folder` (AT_FDCWD: the
  // current one); not open on failure.
  static FileHandle Open(const std::string& path, int flags, unsigned mode = 0);
  static FileHandle OpenAt(int folder, const std::string& name, int flags, unsigned mode = 0);

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // False when close(2) reports that earlier writes were lost; the descriptor is gone
  // either way.
  bool Close();

  // Up to n bytes, fewer only at the end of the file; -1 on an error.
  std::int64_t Read(void* buffer, std::size_t n) const;
  // All n bytes, or false.
  bool Write(const void* buffer, std::size_t n) const;
  bool Truncate(std::int64_t size) const;
  void StartWriteBack() const;
  // The file's bytes and size on the disk.
  bool FlushData() const;
  // For a folder: its names on the disk. A file system that cannot flush a folder (EINVAL)
  // keeps them by other means, and counts as flushed.
  bool FlushFolder() const;
  bool Status(struct stat& status) const;
  // The attribute's value (at most `limit` bytes); false when it has none (ENODATA) or it
  // cannot be read.
  bool GetAttribute(const char* name, std::string& value, std::size_t limit) const;
  bool SetAttribute(const char* name, const std::string& value) const;
  // An exclusive lock that does not wait: false (EAGAIN) when another holds it.
  bool Lock() const;

 private:
  int fd_ = -1;
};

// Whether two statuses are of one file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace Platform
