#include "id3_crash/crash_seam.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "id3/system_calls.h"

namespace crashtest {
namespace {

// Each crash test runs the write in a child process of its own, so this count is the
// child's alone.
long callsLeft = 0;

void CountCall() {
  if (callsLeft > 0 && --callsLeft == 0) ::_exit(kEndedBySeam);
}

}  // namespace

void EndAtCall(long n) { callsLeft = n; }

}  // namespace crashtest

namespace mdlID3::SystemCalls {

using crashtest::CountCall;

ssize_t Write(int fd, const void* buffer, std::size_t n) {
  CountCall();
  return ::write(fd, buffer, n);
}
ssize_t WriteAt(int fd, const void* buffer, std::size_t n, off_t position) {
  CountCall();
  return ::pwrite(fd, buffer, n, position);
}
int Truncate(int fd, off_t size) {
  CountCall();
  return ::ftruncate(fd, size);
}
int Allocate(int fd, int mode, off_t position, off_t length) {
  CountCall();
  return ::fallocate(fd, mode, position, length);
}
int Link(int fromDir, const char* from, int toDir, const char* to, int flags) {
  CountCall();
  return ::linkat(fromDir, from, toDir, to, flags);
}
int Rename(int fromDir, const char* from, int toDir, const char* to) {
  CountCall();
  return ::renameat(fromDir, from, toDir, to);
}

}  // namespace mdlID3::SystemCalls
