#include "id3/io/read_only_mark.h"

#include "id3/io/file_flags.h"
#include "id3/io/file_system.h"
#include "id3/id3.h"

namespace mdlID3 {

namespace {

constexpr unsigned kOwnerMayWrite = 0200;  // S_IWUSR, in FileStatus::mode

}  // namespace

ReadOnlyMark::ReadOnlyMark(const FileSystem& fs, const std::string& path, bool clear) {
  if (!clear) return;
  // Without O_NONBLOCK the open of a named pipe would wait for a writer.
  file_ = FileDescriptor::Open(fs, path, O_RDONLY | O_NONBLOCK);
  FileStatus status;
  // Only a song's mode is the library's to change: a pipe or a device is refused anyway.
  if (!file_.IsOpen() || fs.status(file_.Get(), status) || status.type != FileStatus::Type::Regular ||
      (status.mode & kOwnerMayWrite) != 0)
    return;
  oldMode_ = status.mode;
  cleared_ = !fs.changeMode(file_.Get(), oldMode_ | kOwnerMayWrite);
}

ReadOnlyMark::~ReadOnlyMark() {
  if (cleared_) (void)file_.System().changeMode(file_.Get(), oldMode_);
}

void ClearReadOnly(const std::string& path) { ReadOnlyMark(OperationFileSystem(), path, true).Keep(); }

}  // namespace mdlID3
