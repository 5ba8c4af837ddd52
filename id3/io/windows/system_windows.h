#pragma once
// Internal to the tag library: what the Windows layer's files share (system_windows.cpp).
// Paths cross from UTF-8 to UTF-16 and back here, and the system's error codes become the
// generic ones the library compares with (std::errc), whatever the C++ library's own
// mapping of them.
#include <string>
#include <system_error>

namespace mdlID3 {

// `utf8` as UTF-16; false, with `error` illegal_byte_sequence, when it is not UTF-8.
bool WideFromUtf8(const std::string& utf8, std::wstring& wide, std::error_code& error);
// `wide` as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& wide);
// A GetLastError() code in the generic category; what has no POSIX counterpart is io_error.
std::error_code ErrorFromWindows(unsigned long code);

}  // namespace mdlID3
