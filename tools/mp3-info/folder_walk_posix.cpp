// The folder walk on POSIX systems. A listing says of most entries what they are, so a song
// or a folder costs no call of its own; only a link, or an entry on a file system that does
// not say, is looked at, once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "tools/mp3-info/folder_walk.h"

namespace mp3info {

namespace {

enum class Kind { Folder, File, Link, Other, Unknown };

Kind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::Folder;
  if (S_ISREG(mode)) return Kind::File;
  if (S_ISLNK(mode)) return Kind::Link;
  return Kind::Other;
}

// What the entry itself is, a link not followed: Unknown when it cannot be looked at.
Kind KindOf(DIR* dir, const dirent& entry) {
#ifdef DT_UNKNOWN
  switch (entry.d_type) {
    case DT_DIR: return Kind::Folder;
    case DT_REG: return Kind::File;
    case DT_LNK: return Kind::Link;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
  }
#endif
  struct stat status {};
  if (::fstatat(::dirfd(dir), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Unknown;
  return KindOfMode(status.st_mode);
}

std::string Joined(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path += name;
}

}  // namespace

void WalkFolder(const std::string& folder, FoundSongs& found) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) {
    found.Unreadable.push_back({folder, {}, std::generic_category().message(errno)});
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) found.Unreadable.push_back({folder, {}, std::generic_category().message(errno)});
      return;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    Kind kind = KindOf(dir.get(), *entry);
    if (kind == Kind::Folder) {
      WalkFolder(Joined(folder, entry->d_name), found);  // a link to a folder is not followed: it may lead back up
      continue;
    }
    if (!IsSongName(name)) continue;
    // A song's name whose file cannot be looked at (a broken link, a loop of links) is read
    // all the same, so that its record says what the system said.
    if (kind == Kind::Link || kind == Kind::Unknown) {
      struct stat target {};
      kind = ::fstatat(::dirfd(dir.get()), entry->d_name, &target, 0) == 0 ? KindOfMode(target.st_mode) : Kind::Unknown;
    }
    if (kind == Kind::File || kind == Kind::Unknown) found.Songs.push_back(Joined(folder, entry->d_name));
  }
}

}  // namespace mp3info
