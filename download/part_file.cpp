#include "download/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "download/download_error.h"
#include "id3/file_descriptor.h"

namespace modMain {
namespace {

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

// A file system that cannot flush a folder (EINVAL) keeps its names by other means.
bool FlushFolder(const std::string& path) {
  const mdlID3::FileDescriptor folder =
      mdlID3::FileDescriptor::Open(FolderOf(path), O_RDONLY | O_DIRECTORY);
  return folder.IsOpen() && (::fsync(folder.Get()) == 0 || errno == EINVAL);
}

bool FlushFile(const std::string& path) {
  const mdlID3::FileDescriptor file = mdlID3::FileDescriptor::Open(path, O_RDONLY);
  return file.IsOpen() && file.FlushData();
}

}  // namespace

std::string PartPath(const std::string& finalPath) { return finalPath + ".part"; }

void CommitPart(const std::string& partPath, const std::string& finalPath) {
  const auto fail = [&](const std::string& step) {
    const int error = errno;
    throw DownloadError(Failed(step, error) + "; " + Quoted(partPath) + " keeps the whole song");
  };
  if (!FlushFile(partPath)) fail("put " + Quoted(partPath) + " on the disk");
  if (::rename(partPath.c_str(), finalPath.c_str()) != 0) fail("rename it to " + Quoted(finalPath));
  if (!FlushFolder(finalPath)) {
    const int error = errno;
    throw DownloadError(Failed("put the folder of " + Quoted(finalPath) + " on the disk", error));
  }
}

void FlushSaved(const std::string& path) {
  if (!FlushFile(path) || !FlushFolder(path)) {
    const int error = errno;
    throw DownloadError(Failed("put " + Quoted(path) + " on the disk", error));
  }
}

std::int64_t FileBytes(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

void WritePartChunk(const std::string& path, const char* data, std::size_t size, bool first) {
  // Unlinking removes a planted link itself; O_EXCL then refuses anything that appears at
  // the name in between.
  if (first && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    throw WriteError(Failed("replace " + Quoted(path), error));
  }
  const int flags = O_WRONLY | O_NOFOLLOW | (first ? O_CREAT | O_EXCL : O_APPEND);
  mdlID3::FileDescriptor file = mdlID3::FileDescriptor::Open(path, flags, 0666);
  if (!file.IsOpen()) {
    const int error = errno;
    throw WriteError(Failed("create " + Quoted(path), error));
  }
  if (!file.Write(data, size)) {
    const int error = errno;
    throw WriteError(Failed("write " + Quoted(path), error));
  }
  // The song goes to the disk while the rest arrives, so little is left to write when it
  // is flushed at the end.
  ::sync_file_range(file.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!file.Close()) {
    const int error = errno;
    throw WriteError(Failed("write " + Quoted(path), error));
  }
}

}  // namespace modMain
