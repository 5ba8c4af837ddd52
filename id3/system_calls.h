#pragma once
// Internal to the tag library: the system calls by which the file layers
// (file_system_linux.cpp, file_system_posix.cpp) change a file or a folder, and their
// flushes. Tests inject faults through the FileSystem handed to an operation
// (file_system.h), not here. Each is the plain call, with errno as it leaves it.
#include <sys/types.h>

#include <cstddef>

namespace mdlID3::SystemCalls {

ssize_t Write(int fd, const void* buffer, std::size_t n);
ssize_t WriteAt(int fd, const void* buffer, std::size_t n, off_t position);
int Truncate(int fd, off_t size);
int Link(int fromDir, const char* from, int toDir, const char* to, int flags);
int Rename(int fromDir, const char* from, int toDir, const char* to);
int FlushData(int fd);
int Flush(int fd);

}  // namespace mdlID3::SystemCalls
