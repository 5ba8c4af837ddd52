#include "download/part_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "download/download_error.h"
#include "download/continue_protocol.h"
#include "platform/file_calls.h"

namespace modMain {
namespace {

constexpr const char* kValidatorAttribute = "user.zorlarip.validator";
// Beside a part on a file system without user attributes: its validator.
constexpr const char* kSidecarSuffix = ".validator";
// What arrived is handed to the disk this often, so that little is left to write when the
// song is flushed at the end.
constexpr std::int64_t kWriteBackEvery = 1 << 20;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// "couldn't <what> (<the system's reason>)", led by the cause a user can act on when the
// disk is full.
std::string Failed(const std::string& what, int error) {
  const bool full = error == ENOSPC || error == EDQUOT;
  return std::string(full ? "the disk is full: " : "") + "couldn't " + what + " (" + std::strerror(error) + ")";
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string PartPath(const std::string& finalPath) { return finalPath + ".part"; }

std::optional<struct stat> FileAt(const std::string& path) {
  struct stat status {};
  if (Platform::ActiveFileCalls().statusAt(AT_FDCWD, path.c_str(), status) == 0) return status;
  const int error = errno;
  if (error == ENOENT) return std::nullopt;
  throw DownloadError(Failed("look at " + Quoted(path), error));
}

void FlushSaved(const std::string& path) {
  const Platform::FileHandle file = Platform::FileHandle::Open(path, O_RDONLY);
  const Platform::FileHandle folder = Platform::FileHandle::Open(FolderOf(path), O_RDONLY | O_DIRECTORY);
  if (!file.IsOpen() || !file.FlushData() || !folder.IsOpen() || !folder.FlushFolder()) {
    const int error = errno;
    throw DownloadError(Failed("put " + Quoted(path) + " on the disk", error));
  }
}

SongPart SongPart::Open(const std::string& finalPath) {
  SongPart part;
  part.finalPath_ = finalPath;
  part.partPath_ = PartPath(finalPath);
  const auto fail = [&](const std::string& what) {
    const int error = errno;
    throw WriteError(Failed(what, error));
  };
  part.folder_ = Platform::FileHandle::Open(FolderOf(finalPath), O_RDONLY | O_DIRECTORY);
  if (!part.folder_.IsOpen()) fail("open the folder of " + Quoted(finalPath));
  const std::string name = part.Name();
  // Another run may rename or remove the part between its open and the lock: the part is
  // locked only once the name still leads to the file locked, or it is opened again.
  for (int attempt = 0;; ++attempt) {
    // Appending: a continued part grows from its end, one started over from its start.
    part.file_ = Platform::FileHandle::OpenAt(part.folder_.Get(), name, O_RDWR | O_APPEND | O_NOFOLLOW);
    part.created_ = false;
    if (!part.file_.IsOpen() && errno == ENOENT) {
      part.file_ = Platform::FileHandle::OpenAt(part.folder_.Get(), name,
                                                 O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
      part.created_ = part.file_.IsOpen();
      if (!part.file_.IsOpen() && errno == EEXIST && attempt < 3) continue;
    }
    if (!part.file_.IsOpen()) fail("open " + Quoted(part.partPath_));
    struct stat held {};
    if (!part.file_.Status(held)) fail("read " + Quoted(part.partPath_));
    if (!S_ISREG(held.st_mode)) {
      throw WriteError(Quoted(part.partPath_) + " is not a file a song can be written to");
    }
    if (!part.file_.Lock()) {
      if (errno == EAGAIN || errno == EACCES) {
        part.created_ = false;  // the other run's, even when this one made it a moment ago
        throw DownloadError(Quoted(finalPath) + " is being downloaded by another run");
      }
      fail("lock " + Quoted(part.partPath_));
    }
    struct stat named {};
    if (Platform::ActiveFileCalls().statusAt(part.folder_.Get(), name.c_str(), named) == 0 &&
        Platform::SameFile(named, held)) {
      part.size_ = held.st_size;
      break;
    }
    if (attempt >= 3) throw DownloadError(Quoted(finalPath) + " is being downloaded by another run");
  }
  std::string value;
  if (!part.file_.GetAttribute(kValidatorAttribute, value, kMaxValidatorBytes) && errno == ENOTSUP) {
    part.OpenSidecar();
  }
  return part;
}

// A file system without user attributes (ENOTSUP) keeps the validator in a file beside the
// part, under the part's lock and one of its own.
void SongPart::OpenSidecar() {
  const auto fail = [&](const std::string& what) {
    const int error = errno;
    throw WriteError(Failed(what + " " + Quoted(partPath_ + kSidecarSuffix), error));
  };
  sidecar_ = Platform::FileHandle::OpenAt(folder_.Get(), SidecarName(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
  if (!sidecar_.IsOpen()) fail("open");
  struct stat held {};
  if (!sidecar_.Status(held)) fail("read");
  if (!S_ISREG(held.st_mode)) throw WriteError(Quoted(partPath_ + kSidecarSuffix) + " is not a file a validator can be kept in");
  if (!sidecar_.Lock()) {
    if (errno == EAGAIN || errno == EACCES) throw DownloadError(Quoted(finalPath_) + " is being downloaded by another run");
    fail("lock");
  }
  std::string value(kMaxValidatorBytes + 1, '\0');
  const std::int64_t n = sidecar_.Read(value.data(), value.size());
  if (n < 0) fail("read");
  value.resize(static_cast<std::size_t>(n));
  sidecarValue_ = value;
}

void SongPart::RemoveSidecar() {
  if (!sidecar_.IsOpen()) return;
  // What stays of it would only be started over: a failure here costs nothing.
  (void)Platform::ActiveFileCalls().unlink(folder_.Get(), SidecarName().c_str());
}

SongPart::~SongPart() {
  // Only a part this run created and never wrote to goes: one an earlier run left, or one
  // that holds bytes, may still be continued.
  if (file_.IsOpen() && created_ && !committed_ && size_ == 0) {
    (void)Platform::ActiveFileCalls().unlink(folder_.Get(), Name().c_str());
    RemoveSidecar();
  }
}

std::string SongPart::Name() const { return NameOf(partPath_); }
std::string SongPart::FinalName() const { return NameOf(finalPath_); }
std::string SongPart::SidecarName() const { return Name() + kSidecarSuffix; }

std::string SongPart::Validator() const {
  std::string value = sidecarValue_;
  if (!sidecar_.IsOpen() && !file_.GetAttribute(kValidatorAttribute, value, kMaxValidatorBytes)) return {};
  return IsSendableValidator(value) ? value : std::string();
}

void SongPart::StartOver(const std::string& validator) {
  const auto fail = [&](const std::string& what) {
    const int error = errno;
    throw WriteError(Failed(what + " " + Quoted(partPath_), error));
  };
  if (size_ != 0 && !file_.Truncate(0)) fail("empty");
  size_ = 0;
  writtenBack_ = 0;
  // An empty value is no validator: the one of an older version must not stay.
  const std::string kept = IsSendableValidator(validator) ? validator : std::string();
  if (!sidecar_.IsOpen() && file_.SetAttribute(kValidatorAttribute, kept)) return;
  if (!sidecar_.IsOpen()) {
    if (errno != ENOTSUP) fail("mark");
    OpenSidecar();
  }
  sidecarValue_.clear();
  if (!sidecar_.Truncate(0) || !sidecar_.Write(kept.data(), kept.size())) fail("mark");
  sidecarValue_ = kept;
}

void SongPart::Append(const char* data, std::size_t size) {
  if (!file_.Write(data, size)) {
    const int error = errno;
    throw WriteError(Failed("write " + Quoted(partPath_), error));
  }
  size_ += static_cast<std::int64_t>(size);
  if (size_ - writtenBack_ >= kWriteBackEvery) {
    file_.StartWriteBack();
    writtenBack_ = size_;
  }
}

void SongPart::RenameNoReplace() {
  const Platform::FileCalls& calls = Platform::ActiveFileCalls();
  const int folder = folder_.Get();
  const std::string from = Name();
  const std::string to = FinalName();
  const std::string whole = "; " + Quoted(partPath_) + " keeps the whole song";
  if (calls.rename(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  // A file system that cannot rename without replacing: a new link fails just as well where
  // the name is taken.
  if (error == EINVAL || error == ENOSYS) {
    if (calls.link(folder, from.c_str(), folder, to.c_str()) == 0) {
      if (calls.unlink(folder, from.c_str()) != 0) {
        const int unlinkError = errno;
        throw DownloadError(Failed("remove " + Quoted(partPath_) + " after linking it as " + Quoted(finalPath_),
                                   unlinkError) +
                            "; " + Quoted(finalPath_) + " is the whole song");
      }
      return;
    }
    error = errno;
  }
  if (error == EEXIST) {
    throw DownloadError(Quoted(finalPath_) + " appeared while the song arrived and stays as it was" + whole);
  }
  throw DownloadError(Failed("give " + Quoted(partPath_) + " the name " + Quoted(finalPath_), error) + whole);
}

void SongPart::Commit(const std::optional<struct stat>& agreed) {
  const std::string whole = "; " + Quoted(partPath_) + " keeps the whole song";
  if (!file_.FlushData()) {
    const int error = errno;
    throw DownloadError(Failed("put " + Quoted(partPath_) + " on the disk", error) + whole);
  }
  std::optional<struct stat> now;
  try {
    now = FileAt(finalPath_);
  } catch (const DownloadError& error) {
    throw DownloadError(error.what() + whole);
  }
  // A file made in the place of a removed one may get its number again: its change time
  // tells the two apart (a change to the agreed file itself leaves both too, which is safe).
  const bool same = agreed && now && Platform::SameFile(*agreed, *now) &&
                    agreed->st_ctim.tv_sec == now->st_ctim.tv_sec && agreed->st_ctim.tv_nsec == now->st_ctim.tv_nsec;
  if (same) {
    const std::string to = FinalName();
    if (Platform::ActiveFileCalls().rename(folder_.Get(), Name().c_str(), folder_.Get(), to.c_str(), 0) != 0) {
      const int error = errno;
      throw DownloadError(Failed("rename " + Quoted(partPath_) + " to " + Quoted(finalPath_), error) + whole);
    }
  } else if (agreed && now) {
    throw DownloadError(Quoted(finalPath_) + " was replaced by another file while the song arrived and stays as it was" +
                        whole);
  } else {
    RenameNoReplace();
  }
  committed_ = true;
  RemoveSidecar();
  if (!folder_.FlushFolder()) {
    const int error = errno;
    throw DownloadError(Failed("put the folder of " + Quoted(finalPath_) + " on the disk", error));
  }
}

}  // namespace modMain
