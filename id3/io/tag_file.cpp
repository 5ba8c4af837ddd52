#include "id3/io/tag_file.h"

#include "id3/io/file_flags.h"
#include "id3/io/file_system.h"
#include "id3/write_cause.h"

namespace mdlID3 {

bool TagFile::Open(const std::string& path, Access access, const FileSystem& fs) {
  Close();
  // Without O_NONBLOCK the open of a named pipe would wait for a writer, for ever if none
  // comes; the pipe is refused just below like any other file that is no song.
  fd_ = FileDescriptor::Open(fs, path, (access == Access::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK);
  if (!fd_.IsOpen()) return false;
  FileStatus status;
  // A directory opens read-only on POSIX but is no file to tag.
  if (fs.status(fd_.Get(), status) || status.type != FileStatus::Type::Regular) {
    if (status.type != FileStatus::Type::Regular) NoteCause(fs, WriteError::NotARegularFile);
    Close();
    return false;
  }
  // O_NONBLOCK changes nothing for a regular file's reads (open(2)), so a reader keeps it
  // and spares two calls a song, which a folder scan notices. A writer clears it all the
  // same: two calls are nothing beside a write, and a write must not meet an EAGAIN on a
  // file system that heeds the flag after all.
  if (access == Access::ReadWrite && fs.endNonBlocking(fd_.Get())) {
    Close();
    return false;
  }
  size_ = status.size;
  return true;
}

void TagFile::Close() {
  fd_.Close();
  size_ = -1;
  readFailed_ = false;
}

std::int64_t TagFile::Size() const {
  if (size_ >= 0 || !fd_.IsOpen()) return size_;
  FileStatus status;
  if (fd_.System().status(fd_.Get(), status)) return -1;
  size_ = status.size;
  return size_;
}

std::int64_t TagFile::Read(void* buffer, std::size_t n) {
  const std::int64_t got = fd_.Read(buffer, n);
  readFailed_ = readFailed_ || got < 0;
  return got;
}

std::int64_t TagFile::ReadSomeAt(std::int64_t position, void* buffer, std::size_t n) {
  const std::int64_t got = fd_.ReadAt(position, buffer, n);
  readFailed_ = readFailed_ || got < 0;
  return got;
}

bool TagFile::ReadAt(std::int64_t position, void* buffer, std::size_t n) {
  return ReadSomeAt(position, buffer, n) == static_cast<std::int64_t>(n);
}

bool TagFile::Write(const void* buffer, std::size_t n) {
  if (!fd_.IsOpen()) return false;
  size_ = -1;
  return fd_.Write(buffer, n);
}

bool TagFile::WriteAt(std::int64_t position, const void* buffer, std::size_t n) {
  size_ = -1;
  return fd_.WriteAt(position, buffer, n);
}

bool TagFile::Truncate(std::int64_t size) {
  size_ = -1;
  return fd_.Truncate(size);
}

}  // namespace mdlID3
