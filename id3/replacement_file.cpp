#include "id3/replacement_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "id3/file_system.h"

namespace mdlID3 {

namespace {

constexpr int kNameTries = 100;
constexpr std::int64_t kCopyBlock = 256 * 1024;

// A short name that no other file of the folder is likely to have: ".zr-" and six letters.
std::string FreshName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string name = ".zr-";
  for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
  return name;
}

// The owner and group of `song`. The owner only root may set, so a song of another user is
// refused; the group a member of it may set, and one the caller may not set is passed over.
bool KeepOwner(int fd, const struct stat& song) {
  if (::fchown(fd, song.st_uid, song.st_gid) == 0) return true;
  if (song.st_uid != ::geteuid()) return false;
  (void)::fchown(fd, static_cast<uid_t>(-1), song.st_gid);
  return true;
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

// The name of an open unnamed file under /proc/self/fd, through which it is linked in.
std::string SelfPath(const FileDescriptor& file) { return "/proc/self/fd/" + std::to_string(file.Get()); }

// Whether the unnamed file can be reached by that name, to be linked in when it is whole.
bool Reachable(const FileDescriptor& file) {
  struct stat byName {}, open {};
  return ::stat(SelfPath(file).c_str(), &byName) == 0 && ::fstat(file.Get(), &open) == 0 &&
         byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

}  // namespace

CopyBlock::CopyBlock(std::int64_t bytes, std::uint8_t* buffer, std::int32_t bufferSize) {
  if (buffer != nullptr && bufferSize > 0 && bufferSize >= bytes) {
    block_ = {buffer, static_cast<std::size_t>(bufferSize)};
    return;
  }
  const auto size = static_cast<std::size_t>(std::clamp<std::int64_t>(bytes, 1, kCopyBlock));
  // Not zeroed: only bytes read into it are written out.
  own_.reset(new std::uint8_t[size]);
  block_ = {own_.get(), size};
}

ReplacementFile::ReplacementFile(const std::string& path, const FileDescriptor& song) {
  struct stat st {};
  if (!song.IsOpen() || ::fstat(song.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Where a symbolic link points, so that the link keeps pointing at the song.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return;
  const std::string real(resolved);
  ::free(resolved);
  const std::size_t slash = real.rfind('/');
  songName_ = real.substr(slash + 1);
  const FileSystem& fs = song.System();
  folder_ = FileDescriptor::Open(fs, slash == 0 ? "/" : real.substr(0, slash), O_RDONLY | O_DIRECTORY);
  songDevice_ = st.st_dev;
  songInode_ = st.st_ino;
  // The name must lead to the open song in the folder opened: one that leads elsewhere (a
  // file put in its place meanwhile, a path that names an unnamed file) is not the song to
  // replace.
  if (!folder_.IsOpen() || !NameStillLeadsToSong()) return;

  std::error_code error;
  FileDescriptor made = FileDescriptor::OpenAt(fs, folder_.Get(), ".", O_TMPFILE | O_RDWR, 0600, &error);
  // An unnamed file is linked in through /proc/self/fd once it is whole; where that is not
  // mounted, the copy would be made for nothing, so the named way is taken from the start.
  if (made.IsOpen() && !Reachable(made)) made.Close();
  else if (!made.IsOpen() && error != std::errc::operation_not_supported && error != std::errc::is_a_directory &&
           error != std::errc::invalid_argument)
    return;
  for (int i = 0; !made.IsOpen() && i < kNameTries; ++i) {
    std::string name = FreshName();
    made = FileDescriptor::OpenAt(fs, folder_.Get(), name, O_RDWR | O_CREAT | O_EXCL, 0600, &error);
    if (made.IsOpen()) tempName_ = std::move(name);
    else if (error != std::errc::file_exists) return;
  }
  if (!made.IsOpen()) return;
  file_ = std::move(made);

  bool kept = KeepOwner(file_.Get(), st);
  if (kept) CopyAttributes(song.Get(), file_.Get());
  // After the attributes: the mode sets the mask of an ACL copied with them.
  kept = kept && ::fchmod(file_.Get(), st.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) == 0;
  if (!kept) file_.Close();
}

ReplacementFile::~ReplacementFile() {
  file_.Close();
  if (!tempName_.empty()) (void)folder_.System().unlink(folder_.Get(), tempName_.c_str());
}

bool ReplacementFile::AppendFrom(const FileDescriptor& from, std::int64_t position, std::int64_t length,
                                 std::span<std::uint8_t> block) const {
  while (length > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(block.size())));
    if (from.ReadAt(position, block.data(), n) != static_cast<std::int64_t>(n) || !file_.Write(block.data(), n))
      return false;
    position += static_cast<std::int64_t>(n);
    length -= static_cast<std::int64_t>(n);
  }
  return true;
}

bool ReplacementFile::AppendZeros(std::int64_t length, std::span<std::uint8_t> block) const {
  std::fill(block.begin(), block.end(), 0);
  while (length > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(block.size())));
    if (!file_.Write(block.data(), n)) return false;
    length -= static_cast<std::int64_t>(n);
  }
  return true;
}

bool ReplacementFile::Commit() {
  if (!file_.IsOpen() || !file_.FlushData()) return false;
  const FileSystem& fs = folder_.System();
  if (tempName_.empty()) {
    const std::string self = SelfPath(file_);
    for (int i = 0; tempName_.empty() && i < kNameTries; ++i) {
      std::string name = FreshName();
      const std::error_code error = fs.link(AT_FDCWD, self.c_str(), folder_.Get(), name.c_str(), AT_SYMLINK_FOLLOW);
      if (!error)
        tempName_ = std::move(name);
      else if (error != std::errc::file_exists)
        return false;
    }
    if (tempName_.empty()) return false;
  }
  // The copy took a while: a song replaced or moved meanwhile is not overwritten. (Between
  // this look and the rename a swap can still slip in; the look narrows that to an instant.)
  if (!NameStillLeadsToSong()) return false;
  if (fs.rename(folder_.Get(), tempName_.c_str(), folder_.Get(), songName_.c_str())) return false;
  tempName_.clear();
  file_.Close();
  return folder_.FlushFolder();
}

}  // namespace mdlID3

namespace mdlID3 {

bool ReplacementFile::NameStillLeadsToSong() const {
  struct stat named {};
  return ::fstatat(folder_.Get(), songName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == songDevice_ && named.st_ino == songInode_;
}

}  // namespace mdlID3
