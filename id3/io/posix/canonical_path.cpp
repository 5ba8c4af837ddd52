/*
 * Resolves a path to its absolute form through std::filesystem::canonical, reporting failure as an
 * error code.
 */
#include <filesystem>

#include "id3/io/file_system.h"

namespace mdlID3 {

std::error_code CanonicalPath(const char* path, std::string& resolved) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  if (!error) resolved = real.string();
  return error;
}

}  // namespace mdlID3
