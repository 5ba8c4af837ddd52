#pragma once
// The tag library's file handle: a regular file opened through its descriptor owner.
// Positions are 64-bit, so files of 2 GiB and more are measured and moved in correctly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "id3/io/file_descriptor.h"

namespace mdlID3 {

class TagFile {
 public:
  enum class Access { Read, ReadWrite };

  TagFile() = default;
  TagFile(const std::string& path, Access access, const FileSystem& fs) {
    Open(path, access, fs);
  }
  ~TagFile() { Close(); }
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;

  // Opens an existing file through the operation's file system; never creates one. There is
  // no default: a call that forgot the operation's file system would escape its faults.
  bool Open(const std::string& path, Access access, const FileSystem& fs);
  void Close();
  bool IsOpen() const { return fd_.IsOpen(); }

  // The file's size in bytes, or -1 when it cannot be measured. Taken when the file is
  // opened and again after this handle has written to it or cut it.
  std::int64_t Size() const;
  // Reads up to n bytes at the current position, retrying short reads until n bytes or the
  // end of the file. Returns the count read, or -1 on an error.
  std::int64_t Read(void* buffer, std::size_t n);
  // Reads up to n bytes at `position` without moving the current position, retrying short
  // reads until n bytes or the end of the file. Returns the count read, or -1 on an error.
  std::int64_t ReadSomeAt(std::int64_t position, void* buffer, std::size_t n);
  // Reads exactly n bytes at `position`; false on a read error or a short read.
  bool ReadAt(std::int64_t position, void* buffer, std::size_t n);
  // Writes all n bytes at the current position; false unless every byte was written.
  bool Write(const void* buffer, std::size_t n);
  // Writes all n bytes at `position` in one call (see FileDescriptor::WriteAt).
  bool WriteAt(std::int64_t position, const void* buffer, std::size_t n);
  // Ends the file at `size` bytes.
  bool Truncate(std::int64_t size);
  // The bytes written are on the disk when this returns true.
  bool FlushData() const { return fd_.FlushData(); }
  const FileDescriptor& Descriptor() const { return fd_; }
  // Whether a read of this handle has failed since it was opened. The readers take a read
  // that fails for the end of the file; a write must not build on what such a read missed.
  bool ReadFailed() const { return readFailed_; }

 private:
  FileDescriptor fd_;
  bool readFailed_ = false;
  mutable std::int64_t size_ = -1;  // -1: not measured since the last change
};

}  // namespace mdlID3
