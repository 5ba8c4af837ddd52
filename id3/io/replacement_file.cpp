#include "id3/io/replacement_file.h"

#include <algorithm>
#include <random>

#include "id3/io/file_flags.h"
#include "id3/io/file_system.h"
#include "id3/io/replacement_system.h"
#include "id3/write_cause.h"

namespace mdlID3 {

namespace {

constexpr int kNameTries = 100;
constexpr unsigned kSetIds = 06000;  // S_ISUID and S_ISGID, in FileStatus::mode

// A short name that no other file of the folder is likely to have: ".zr-" and six letters.
std::string FreshName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Seeded once a thread from the system's random source, which costs a call each time it
  // is opened: a name needs only to differ from the others in the folder, and one that does
  // not is refused (O_EXCL, linkat) and another drawn.
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string name = ".zr-";
  for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
  return name;
}

// The owner and group of `song`. The owner only root may set, so a song of another user is
// refused; the group a member of it may set, and one the caller may not set is passed over.
bool KeepOwner(const FileDescriptor& file, const FileStatus& song) {
  const FileSystem& fs = file.System();
  if (!fs.changeOwner(file.Get(), song.owner, song.group)) return true;
  if (song.owner != ProcessOwner()) return false;
  (void)fs.changeOwner(file.Get(), static_cast<std::uint32_t>(-1), song.group);
  return true;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path, const FileDescriptor& song) {
  const FileSystem& fs = song.System();
  FileStatus st;
  if (!song.IsOpen() || fs.status(song.Get(), st) || st.type != FileStatus::Type::Regular) return;
  // Where a symbolic link points, so that the link keeps pointing at the song.
  std::string real;
  if (fs.resolve(path.c_str(), real)) return;
  const std::size_t slash = real.rfind('/');
  if (slash == std::string::npos) return;
  songName_ = real.substr(slash + 1);
  // The folder with its trailing slash, so that a root ("/", Windows' "C:/") is named as
  // a folder too.
  folder_ = FileDescriptor::Open(fs, real.substr(0, slash + 1), O_RDONLY | O_DIRECTORY);
  songDevice_ = st.device;
  songInode_ = st.inode;
  // The name must lead to the open song in the folder opened: one that leads elsewhere (a
  // file put in its place meanwhile, a path that names an unnamed file) is not the song to
  // replace.
  if (!folder_.IsOpen()) return;
  if (!NameStillLeadsToSong()) {
    NoteCause(fs, WriteError::SongReplaced);
    return;
  }

  std::error_code error;
  FileDescriptor made = ReplacementSystem::OpenUnnamed(folder_, error);
  if (error) return;
  for (int i = 0; !made.IsOpen() && i < kNameTries; ++i) {
    std::string name = FreshName();
    made = FileDescriptor::OpenAt(fs, folder_.Get(), name, O_RDWR | O_CREAT | O_EXCL, 0600, &error);
    if (made.IsOpen()) tempName_ = std::move(name);
    else if (error != std::errc::file_exists) return;
  }
  if (!made.IsOpen()) return;
  file_ = std::move(made);

  bool kept = KeepOwner(file_, st);
  if (!kept) NoteCause(fs, WriteError::OwnedByAnotherUser);
  if (kept) ReplacementSystem::CopyAttributes(song, file_);
  // After the attributes: the mode sets the mask of an ACL copied with them.
  kept = kept && !fs.changeMode(file_.Get(), st.mode & ~kSetIds);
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
    const std::int64_t got = from.ReadAt(position, block.data(), n);
    // A file cut short meanwhile ends before the bytes the copy was sized for.
    if (got >= 0 && got < static_cast<std::int64_t>(n)) NoteCause(from.System(), WriteError::FileShrank);
    if (got != static_cast<std::int64_t>(n) || !file_.Write(block.data(), n)) return false;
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
    for (int i = 0; tempName_.empty() && i < kNameTries; ++i) {
      std::string name = FreshName();
      const std::error_code error = ReplacementSystem::LinkIn(file_, folder_, name);
      if (!error)
        tempName_ = std::move(name);
      else if (error != std::errc::file_exists)
        return false;
    }
    if (tempName_.empty()) return false;
  }
  // The copy took a while: a song replaced or moved meanwhile is not overwritten. (Between
  // this look and the rename a swap can still slip in; the look narrows that to an instant.)
  if (!NameStillLeadsToSong()) {
    NoteCause(fs, WriteError::SongReplaced);
    return false;
  }
  if (fs.rename(folder_.Get(), tempName_.c_str(), folder_.Get(), songName_.c_str())) return false;
  tempName_.clear();
  file_.Close();
  return folder_.FlushFolder();
}

}  // namespace mdlID3

namespace mdlID3 {

bool ReplacementFile::NameStillLeadsToSong() const {
  FileStatus named;
  return !folder_.System().statusAt(folder_.Get(), songName_.c_str(), false, named) && named.device == songDevice_ &&
         named.inode == songInode_;
}

}  // namespace mdlID3
