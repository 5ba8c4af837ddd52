#pragma once
// Internal to the tag library: every system call by which it changes a file or a folder
// (system_calls.cpp), and the flushes (system_flushes.cpp). The changing calls are the
// places at which a process may die half-way through a write, so they sit in a file of
// their own: the crash tests link a copy of the library in which they end the process at a
// chosen call, and the fuzz harnesses one in which the flushes cost nothing. Each is the
// plain call, with errno as it leaves it.
#include <sys/types.h>

#include <cstddef>

namespace mdlID3::SystemCalls {

ssize_t Write(int fd, const void* buffer, std::size_t n);
ssize_t WriteAt(int fd, const void* buffer, std::size_t n, off_t position);
int Truncate(int fd, off_t size);
int Allocate(int fd, int mode, off_t position, off_t length);
int Link(int fromDir, const char* from, int toDir, const char* to, int flags);
int Rename(int fromDir, const char* from, int toDir, const char* to);
int FlushData(int fd);
int Flush(int fd);

}  // namespace mdlID3::SystemCalls
