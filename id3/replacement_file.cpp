#include "id3/replacement_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace mdlID3 {

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
  struct stat original {};
  if (::stat(target.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) return;
  std::string name = target + ".XXXXXX";
  int fd;
  do {
    fd = ::mkostemp(name.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  path_ = name;
  file_ = FileDescriptor(fd);
  // The song stays the song the user had: readable by whom it was readable by before.
  int rc;
  do {
    rc = ::fchmod(file_.Get(), original.st_mode & 07777);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) file_.Close();
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), file_(std::move(other.file_)) {
  other.path_.clear();
}

ReplacementFile::~ReplacementFile() {
  file_.Close();
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool ReplacementFile::Commit() {
  if (!file_.IsOpen() || path_.empty()) return false;
  int rc;
  do {
    rc = ::fsync(file_.Get());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 || !file_.Close()) return false;
  if (std::rename(path_.c_str(), target_.c_str()) != 0) return false;
  path_.clear();
  return true;
}

}  // namespace mdlID3
