#include "id3/read_only_mark.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "id3/file_system.h"
#include "id3/id3.h"

namespace mdlID3 {

ReadOnlyMark::ReadOnlyMark(const FileSystem& fs, const std::string& path, bool clear) {
  if (!clear) return;
  // Without O_NONBLOCK the open of a named pipe would wait for a writer.
  file_ = FileDescriptor::Open(fs, path, O_RDONLY | O_NONBLOCK);
  struct stat st {};
  // Only a song's mode is the library's to change: a pipe or a device is refused anyway.
  if (!file_.IsOpen() || ::fstat(file_.Get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) != 0)
    return;
  oldMode_ = st.st_mode & 07777;
  cleared_ = ::fchmod(file_.Get(), static_cast<mode_t>(oldMode_ | S_IWUSR)) == 0;
}

ReadOnlyMark::~ReadOnlyMark() {
  if (cleared_) (void)::fchmod(file_.Get(), static_cast<mode_t>(oldMode_));
}

void ClearReadOnly(const std::string& path) { ReadOnlyMark(SystemFileSystem(), path, true).Keep(); }

}  // namespace mdlID3
