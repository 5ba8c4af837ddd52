// The file calls that POSIX.1-2008 names, as a FileSystem table: the portable layer as it is,
// and the start of the Linux layer, which puts its own calls in. Each call is the system
// call, its error taken from errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>  // renameat
#include <unistd.h>

#include <cerrno>

#include "id3/io/file_system.h"
#include "id3/io/posix/errno_error.h"

namespace mdlID3 {

namespace {

std::int64_t Counted(ssize_t result, std::error_code& error) {
  if (result < 0) error = LastError();
  return result;
}

FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  status.type = S_ISREG(st.st_mode)   ? FileStatus::Type::Regular
                : S_ISDIR(st.st_mode) ? FileStatus::Type::Folder
                : S_ISLNK(st.st_mode) ? FileStatus::Type::Link
                                      : FileStatus::Type::Other;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.size = static_cast<std::int64_t>(st.st_size);
  status.mode = static_cast<unsigned>(st.st_mode & 07777);
  status.owner = static_cast<std::uint32_t>(st.st_uid);
  status.group = static_cast<std::uint32_t>(st.st_gid);
  return status;
}

}  // namespace

FileSystem PosixFileCalls() {
  FileSystem fs;
  fs.open = [](int folder, const char* path, int flags, unsigned mode, std::error_code& error) {
    const int fd = ::openat(folder, path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) error = LastError();
    return fd;
  };
  fs.read = [](int fd, void* buffer, std::size_t n, std::int64_t position, std::error_code& error) {
    return Counted(position < 0 ? ::read(fd, buffer, n) : ::pread(fd, buffer, n, static_cast<off_t>(position)), error);
  };
  fs.write = [](int fd, const void* buffer, std::size_t n, std::int64_t position, std::error_code& error) {
    return Counted(position < 0 ? ::write(fd, buffer, n)
                                : ::pwrite(fd, buffer, n, static_cast<off_t>(position)),
                   error);
  };
  fs.truncate = [](int fd, std::int64_t size) { return Checked(::ftruncate(fd, static_cast<off_t>(size))); };
  // POSIX has no call that makes room inside a file: the writer copies instead.
  fs.allocate = [](int, int, std::int64_t, std::int64_t) { return NotSupported(); };
  fs.link = [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return Checked(::linkat(fromFolder, from, toFolder, to, flags));
  };
  fs.rename = [](int fromFolder, const char* from, int toFolder, const char* to) {
    return Checked(::renameat(fromFolder, from, toFolder, to));
  };
  fs.unlink = [](int folder, const char* name) { return Checked(::unlinkat(folder, name, 0)); };
  // fdatasync(2) is missing or optional on several POSIX systems: fsync(2) flushes the data
  // with the rest.
  fs.flushData = [](int fd) { return Checked(::fsync(fd)); };
  fs.flush = [](int fd) { return Checked(::fsync(fd)); };
  // After an interrupted close the descriptor is already released on Linux and most other
  // systems; calling close again could close one another thread has just been given.
  fs.close = [](int fd) { return ::close(fd) == 0 || errno == EINTR ? std::error_code() : LastError(); };
  fs.status = [](int fd, FileStatus& status) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return LastError();
    status = StatusOf(st);
    return std::error_code();
  };
  fs.statusAt = [](int folder, const char* path, bool followLink, FileStatus& status) {
    struct stat st {};
    if (::fstatat(folder, path, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    status = StatusOf(st);
    return std::error_code();
  };
  fs.changeMode = [](int fd, unsigned mode) { return Checked(::fchmod(fd, static_cast<mode_t>(mode & 07777))); };
  fs.changeOwner = [](int fd, std::uint32_t owner, std::uint32_t group) {
    return Checked(::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)));
  };
  fs.endNonBlocking = [](int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return LastError();
    return Checked(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
  };
  fs.resolve = CanonicalPath;
  fs.volumeStatus = [](int, VolumeStatus&) { return NotSupported(); };
  fs.listAttributes = [](int, std::string&) { return NotSupported(); };
  fs.getAttribute = [](int, const char*, std::string&) { return NotSupported(); };
  fs.setAttribute = [](int, const char*, const std::string&) { return NotSupported(); };
  return fs;
}

std::uint32_t ProcessOwner() { return static_cast<std::uint32_t>(::geteuid()); }

}  // namespace mdlID3
