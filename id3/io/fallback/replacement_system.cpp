// A replacement's new file on the portable POSIX and the Windows layers, which have no
// unnamed files and no extended attributes: the new file is named from the start (a kill
// part-way leaves it beside the song) and takes the song's mode, owner and group alone.
#include "id3/io/replacement_system.h"

namespace mdlID3::ReplacementSystem {

FileDescriptor OpenUnnamed(const FileDescriptor&, std::error_code& error) {
  error.clear();
  return {};
}

std::error_code LinkIn(const FileDescriptor&, const FileDescriptor&, const std::string&) {
  return std::make_error_code(std::errc::operation_not_supported);  // never opened unnamed
}

void CopyAttributes(const FileDescriptor&, const FileDescriptor&) {}

}  // namespace mdlID3::ReplacementSystem
