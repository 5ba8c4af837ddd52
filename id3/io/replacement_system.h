#pragma once
// Internal to the tag library: what the file layers do differently when a new file replaces
// a song (replacement_file.cpp). The Linux layer writes the new file unnamed and copies the
// song's extended attributes (io/linux/); the portable POSIX and the Windows layers, which
// have neither, name the new file from the start (io/fallback/).
#include <string>
#include <system_error>

#include "id3/io/file_descriptor.h"

namespace mdlID3::ReplacementSystem {

// An unnamed new file in `folder`, which LinkIn names once it is whole. Not open where the
// system or the file system has no unnamed files, or could not name one later: the new file
// is then named from the start. `error` is set when making one failed otherwise, and the
// replacement is given up.
FileDescriptor OpenUnnamed(const FileDescriptor& folder, std::error_code& error);

// Gives the unnamed `file` the name `name` in `folder`.
std::error_code LinkIn(const FileDescriptor& file, const FileDescriptor& folder, const std::string& name);

// The song's extended attributes, copied onto the new file as far as the system has them.
void CopyAttributes(const FileDescriptor& from, const FileDescriptor& to);

}  // namespace mdlID3::ReplacementSystem
