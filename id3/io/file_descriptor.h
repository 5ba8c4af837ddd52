#pragma once
// One open POSIX file descriptor, closed when its owner goes. Movable, never copied. Its
// reads and writes retry what a signal interrupted and what a short transfer left over, so
// a caller sees a whole transfer, the end of the file, or a real error. Every call reaches
// the system through the FileSystem the descriptor was opened with (file_system.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace mdlID3 {

struct FileSystem;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Every descriptor knows the file system it was opened through; there is no default, so
  // that no call of an operation can escape the operation's file system.
  FileDescriptor(int fd, const FileSystem& fs) : fd_(fd), fs_(&fs) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()), fs_(other.fs_) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }

  // open(2) with O_CLOEXEC added, retried while a signal interrupts it; not open on failure,
  // with the system's error in `error` when one is given.
  static FileDescriptor Open(const FileSystem& fs, const std::string& path, int flags, unsigned mode = 0,
                             std::error_code* error = nullptr);
  // The same relative to the open folder `folder`, through this descriptor's file system.
  static FileDescriptor OpenAt(const FileSystem& fs, int folder, const std::string& name, int flags,
                               unsigned mode = 0, std::error_code* error = nullptr);

  int Get() const { return fd_; }
  const FileSystem& System() const { return *fs_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes the descriptor. False when close(2) reports that earlier writes were lost; the
  // descriptor is gone either way.
  bool Close();

  // Reads up to n bytes at the current position (or, from ReadAt, at `position` without
  // moving it) until n bytes or the end of the file. The count read, or -1 on an error.
  std::int64_t Read(void* buffer, std::size_t n) const;
  std::int64_t ReadAt(std::int64_t position, void* buffer, std::size_t n) const;
  // Writes all n bytes at the current position (or, from WriteAt, at `position` without
  // moving it, in one call unless the system writes fewer); false unless every byte was
  // written.
  bool Write(const void* buffer, std::size_t n) const;
  bool WriteAt(std::int64_t position, const void* buffer, std::size_t n) const;
  // Ends the file at `size` bytes.
  bool Truncate(std::int64_t size) const;
  // fdatasync(2): the file's bytes, and its size, are on the disk when this returns true.
  bool FlushData() const;
  // fsync(2), for a folder: its names are on the disk. A file system that cannot flush a
  // folder (EINVAL) keeps them by other means, and counts as flushed.
  bool FlushFolder() const;

 private:
  int fd_ = -1;
  const FileSystem* fs_ = nullptr;  // set whenever fd_ is
};

}  // namespace mdlID3
