// A replacement's new file on Linux: unnamed (O_TMPFILE) while it is written, linked in
// through /proc/self/fd once whole, with the song's extended attributes.
#include "id3/io/replacement_system.h"

#include <fcntl.h>

#include <algorithm>
#include <string>

#include "id3/io/file_system.h"

namespace mdlID3::ReplacementSystem {

namespace {

// The name of an open unnamed file under /proc/self/fd, through which it is linked in.
std::string SelfPath(const FileDescriptor& file) { return "/proc/self/fd/" + std::to_string(file.Get()); }

// Whether the unnamed file can be reached by that name, to be linked in when it is whole.
bool Reachable(const FileDescriptor& file) {
  const FileSystem& fs = file.System();
  FileStatus byName, open;
  return !fs.statusAt(AT_FDCWD, SelfPath(file).c_str(), true, byName) && !fs.status(file.Get(), open) &&
         byName.device == open.device && byName.inode == open.inode;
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
void CopyAttributes(const FileDescriptor& from, const FileDescriptor& to) {
  const FileSystem& fs = from.System();
  std::string names;
  if (fs.listAttributes(from.Get(), names)) return;
  std::string value;
  for (std::size_t at = 0, end = 0; at < names.size(); at = end + 1) {
    end = std::min(names.find('\0', at), names.size());
    const std::string name = names.substr(at, end - at);
    if (name.empty() || name == "security.capability") continue;
    if (!fs.getAttribute(from.Get(), name.c_str(), value)) (void)fs.setAttribute(to.Get(), name.c_str(), value);
  }
}

}  // namespace mdlID3::ReplacementSystem
