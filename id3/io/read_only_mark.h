#pragma once
// Internal to the tag library: the owner's write permission given to a song for one write
// (the request to clear the read-only mark), through the open file rather than its name,
// which a link swapped in meanwhile could lead elsewhere; taken back when the write fails,
// so that a refused write leaves the song as it was, mark included.
#include <string>

#include "id3/io/file_descriptor.h"

namespace mdlID3 {

class ReadOnlyMark {
 public:
  // Gives the regular file at `path` the owner's write permission when `clear` is set and
  // the file lacks it; does nothing otherwise, or when that fails.
  ReadOnlyMark(const FileSystem& fs, const std::string& path, bool clear);
  ReadOnlyMark(const ReadOnlyMark&) = delete;
  ReadOnlyMark& operator=(const ReadOnlyMark&) = delete;
  // Puts the mark back unless Keep was called.
  ~ReadOnlyMark();

  // The write went through: the song keeps its new permission.
  void Keep() { cleared_ = false; }

 private:
  FileDescriptor file_;
  unsigned oldMode_ = 0;
  bool cleared_ = false;
};

// Runs `write` with the read-only mark of `path` cleared when `clear` is set, and put back
// when `write` returns false or throws.
template <class Write>
bool WithReadOnlyCleared(const FileSystem& fs, const std::string& path, bool clear, Write write) {
  ReadOnlyMark mark(fs, path, clear);
  const bool written = write();
  if (written) mark.Keep();
  return written;
}

}  // namespace mdlID3
