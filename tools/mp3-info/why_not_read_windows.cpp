// Why a path is no song to read, on Windows: the path is UTF-8, as the tag library takes it,
// and the system's error is told in the words the POSIX build uses.
#include <windows.h>

#include <string>

#include "id3/io/windows/system_windows.h"
#include "tools/mp3-info/scan.h"

namespace mp3info {

std::string WhyNotRead(const std::string& path) {
  std::wstring wide;
  std::error_code error;
  if (!mdlID3::WideFromUtf8(path, wide, error)) return error.message();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return mdlID3::ErrorFromWindows(GetLastError()).message();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a folder: use -r";
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return mdlID3::ErrorFromWindows(GetLastError()).message();
  const bool regular = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return regular ? std::string() : "not a regular file";
}

}  // namespace mp3info
