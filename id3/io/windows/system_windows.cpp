/*
 * Converts strings between UTF-8 and UTF-16 for Windows calls, and turns Windows error codes into
 * generic std::errc codes. Each conversion calls the system twice: once with no buffer to learn
 * the output length, then again to convert into a string of exactly that size. Neither conversion
 * adds a terminator, because each passes the input length explicitly.
 */
#include "id3/io/windows/system_windows.h"

#include <windows.h>

#include <climits>

namespace mdlID3 {

// `wide` is cleared first, so it is empty after any failure. Empty input succeeds without touching
// `error`.
bool WideFromUtf8(const std::string& utf8, std::wstring& wide, std::error_code& error) {
  wide.clear();
  if (utf8.empty()) return true;
  // The Windows call takes an int length, so longer input cannot be passed and is reported as
  // filename_too_long.
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
    error = std::make_error_code(std::errc::filename_too_long);
    return false;
  }
  const int size = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 fail with 0 instead of being replaced, and that 0
  // becomes illegal_byte_sequence.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) {
    error = std::make_error_code(std::errc::illegal_byte_sequence);
    return false;
  }
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return true;
}

std::string Utf8FromWide(const std::wstring& wide) {
  // Each UTF-16 unit yields at most 3 UTF-8 bytes, so this bound keeps the output length within
  // int. For example, a surrogate pair is 2 units and becomes 4 bytes. Empty input, input that is
  // too long, and failure all return an empty string.
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX / 3)) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// Several Windows codes share one errc. ERROR_SUCCESS yields an empty code that means no error,
// and any unlisted code becomes io_error.
std::error_code ErrorFromWindows(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS: return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return std::make_error_code(std::errc::permission_denied);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT: return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_DIRECTORY: return std::make_error_code(std::errc::not_a_directory);
    case ERROR_DIR_NOT_EMPTY: return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return std::make_error_code(std::errc::invalid_argument);
    case ERROR_FILENAME_EXCED_RANGE: return std::make_error_code(std::errc::filename_too_long);
    case ERROR_NO_UNICODE_TRANSLATION: return std::make_error_code(std::errc::illegal_byte_sequence);
    case ERROR_INVALID_HANDLE: return std::make_error_code(std::errc::bad_file_descriptor);
    case ERROR_TOO_MANY_OPEN_FILES: return std::make_error_code(std::errc::too_many_files_open);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return std::make_error_code(std::errc::not_enough_memory);
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return std::make_error_code(std::errc::operation_not_supported);
    case ERROR_NOT_SAME_DEVICE: return std::make_error_code(std::errc::cross_device_link);
    case ERROR_CANT_RESOLVE_FILENAME: return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    default: return std::make_error_code(std::errc::io_error);
  }
}

}  // namespace mdlID3
