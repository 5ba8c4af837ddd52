// The Linux file layer: the POSIX calls, with room made inside a file (fallocate(2)) and a
// data flush that leaves the file's times alone (fdatasync(2)). Built on Linux unless
// ZORLARIP_PORTABLE_POSIX asks for the portable layer (io/portable/).
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "id3/io/file_system.h"
#include "id3/io/posix/errno_error.h"

namespace mdlID3 {

namespace {

// Fills `out` through a call that reports the size it needs when given none, and fails with
// ERANGE when what it reports grew before the second call: then it is asked again.
template <class Call>
std::error_code Sized(std::string& out, Call call) {
  for (int tries = 0; tries < 8; ++tries) {
    const ssize_t needed = call(nullptr, 0);
    if (needed < 0) return LastError();
    out.resize(static_cast<std::size_t>(needed));
    const ssize_t got = needed == 0 ? 0 : call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return {};
    }
    if (errno != ERANGE) return LastError();
  }
  return std::make_error_code(std::errc::result_out_of_range);
}

FileSystem MakeLinuxFileSystem() {
  FileSystem fs = PosixFileCalls();
  fs.allocate = [](int fd, int mode, std::int64_t position, std::int64_t length) {
    return Checked(::fallocate(fd, mode, static_cast<off_t>(position), static_cast<off_t>(length)));
  };
  fs.flushData = [](int fd) { return Checked(::fdatasync(fd)); };
  fs.volumeStatus = [](int fd, VolumeStatus& status) {
    struct statfs st {};
    if (::fstatfs(fd, &st) != 0) return LastError();
    status.kind = static_cast<std::uint64_t>(st.f_type);
    status.blockSize = static_cast<std::int64_t>(st.f_bsize);
    return std::error_code();
  };
  fs.listAttributes = [](int fd, std::string& names) {
    return Sized(names, [fd](char* into, std::size_t n) { return ::flistxattr(fd, into, n); });
  };
  fs.getAttribute = [](int fd, const char* name, std::string& value) {
    return Sized(value, [fd, name](char* into, std::size_t n) { return ::fgetxattr(fd, name, into, n); });
  };
  fs.setAttribute = [](int fd, const char* name, const std::string& value) {
    return Checked(::fsetxattr(fd, name, value.data(), value.size(), 0));
  };
  return fs;
}

}  // namespace

const FileSystem& SystemFileSystem() {
  static const FileSystem fs = MakeLinuxFileSystem();
  return fs;
}

OperationFileSystem::OperationFileSystem() : fs_(&SystemFileSystem()) {}

}  // namespace mdlID3
