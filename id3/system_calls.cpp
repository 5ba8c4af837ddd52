/*
 * Thin wrappers over write, pwrite, ftruncate, linkat, renameat, fdatasync and fsync; none retries
 * on EINTR.
 */
#include "id3/system_calls.h"

#include <fcntl.h>
#include <stdio.h>  // renameat
#include <unistd.h>

namespace mdlID3::SystemCalls {

ssize_t Write(int fd, const void* buffer, std::size_t n) { return ::write(fd, buffer, n); }
ssize_t WriteAt(int fd, const void* buffer, std::size_t n, off_t position) {
  return ::pwrite(fd, buffer, n, position);
}
int Truncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int Link(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return ::linkat(fromDir, from, toDir, to, flags);
}
int Rename(int fromDir, const char* from, int toDir, const char* to) {
  return ::renameat(fromDir, from, toDir, to);
}
// fdatasync flushes the data and only the metadata needed to read it back; fsync flushes all
// metadata.
int FlushData(int fd) { return ::fdatasync(fd); }
int Flush(int fd) { return ::fsync(fd); }

}  // namespace mdlID3::SystemCalls
