// A replacement's new file on Linux: unnamed (O_TMPFILE) while it is written, linked in
// through /proc/self/fd once whole, with the song's extended attributes.
#include "id3/replacement_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "id3/file_system.h"

namespace mdlID3::ReplacementSystem {

namespace {

// The name of an open unnamed file under /proc/self/fd, through which it is linked in.
std::string SelfPath(const FileDescriptor& file) { return "/proc/self/fd/" + std::to_string(file.Get()); }

// Whether the unnamed file can be reached by that name, to be linked in when it is whole.
bool Reachable(const FileDescriptor& file) {
  struct stat byName {}, open {};
  return ::stat(SelfPath(file).c_str(), &byName) == 0 && ::fstat(file.Get(), &open) == 0 &&
         byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

}  // namespace

FileDescriptor OpenUnnamed(const FileDescriptor& folder, std::error_code& error) {
  FileDescriptor made =
      FileDescriptor::OpenAt(folder.System(), folder.Get(), ".", O_TMPFILE | O_RDWR, 0600, &error);
  // Where /proc is not mounted the unnamed file could not be linked in, so the copy would be
  // made for nothing: the named way is taken from the start.
  if (made.IsOpen()) {
    if (!Reachable(made)) made.Close();
  } else if (error == std::errc::operation_not_supported || error == std::errc::is_a_directory ||
             error == std::errc::invalid_argument) {
    error.clear();  // no unnamed files here
  }
  return made;
}

std::error_code LinkIn(const FileDescriptor& file, const FileDescriptor& folder, const std::string& name) {
  return folder.System().link(AT_FDCWD, SelfPath(file).c_str(), folder.Get(), name.c_str(), AT_SYMLINK_FOLLOW);
}

// The extended attributes of `from`, copied raw, so that POSIX ACLs and a desktop's own
// attributes come along. security.capability would grant privileges to what a rewrite
// made: it is not copied. What the file system refuses is passed over.
void CopyAttributes(int from, int to) {
  const ssize_t listSize = ::flistxattr(from, nullptr, 0);
  if (listSize <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(listSize));
  const ssize_t got = ::flistxattr(from, names.data(), names.size());
  if (got <= 0) return;
  std::vector<char> value;
  for (const char* name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
    if (std::strcmp(name, "security.capability") == 0) continue;
    const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
    if (read >= 0) (void)::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
  }
}

}  // namespace mdlID3::ReplacementSystem
