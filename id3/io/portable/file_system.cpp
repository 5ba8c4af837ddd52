// The portable POSIX file layer, for systems other than Linux and, through the build option
// ZORLARIP_PORTABLE_POSIX, on Linux too: the calls POSIX.1-2008 names and nothing else, so it
// builds with _POSIX_C_SOURCE=200809L alone.
#include "id3/io/file_system.h"

namespace mdlID3 {

const FileSystem& SystemFileSystem() {
  static const FileSystem fs = PosixFileCalls();
  return fs;
}

OperationFileSystem::OperationFileSystem() : fs_(&SystemFileSystem()) {}

}  // namespace mdlID3
