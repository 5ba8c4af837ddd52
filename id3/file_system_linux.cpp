// The Linux file layer: the POSIX calls, with room made inside a file (fallocate(2)) and a
// data flush that leaves the file's times alone (fdatasync(2)). Built on Linux unless
// ZORLARIP_PORTABLE_POSIX asks for the portable layer (file_system_posix.cpp).
#include <fcntl.h>

#include <cerrno>

#include "id3/file_system.h"
#include "id3/system_calls.h"

namespace mdlID3 {

namespace {

std::error_code Checked(int result) {
  return result == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
}

FileSystem MakeLinuxFileSystem() {
  FileSystem fs = PosixFileCalls();
  fs.allocate = [](int fd, int mode, std::int64_t position, std::int64_t length) {
    return Checked(::fallocate(fd, mode, static_cast<off_t>(position), static_cast<off_t>(length)));
  };
  fs.flushData = [](int fd) { return Checked(SystemCalls::FlushData(fd)); };
  return fs;
}

}  // namespace

const FileSystem& SystemFileSystem() {
  static const FileSystem fs = MakeLinuxFileSystem();
  return fs;
}

}  // namespace mdlID3
