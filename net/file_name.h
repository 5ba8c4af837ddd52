#pragma once
// A name for a file on disk, made from a web address.

#include <cstddef>
#include <string>

namespace modInternetFile {

// The characters before the first NUL; the whole text when it holds none.
std::string StripAtNull(const std::string& text);

// The path with every run of backslashes reduced to one, and, since "/" is the separator
// on this system and joined paths may double it, every run of "/" reduced to one as well.
std::string FixPath(const std::string& path);

// The last element of the address's path, its query and fragment included (nothing is
// decoded), with every run of the characters / \ : " * ? < > | turned into one "_".
// An element ends at a slash, backslash or colon that has a character other than a slash or
// backslash after it, so a path ending in "/" gives its last folder name followed by "_".
// Text from the first NUL on is dropped, and every control character of the program's code
// page (C0, DEL, and the five bytes the code page leaves undefined, which read as C1
// controls) becomes "_" too. The name is cut at kMaxFileNameBytes. Empty text when the
// address has no path or cannot be split (a path of 1024 bytes or more included), and
// when the name would be "." or "..": a name given is always one file inside the folder it
// is joined to.
std::string FileNameFromURL(const std::string& address);

// The longest name in bytes that most file systems hold.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// True for the bytes that are control characters in the program's code page.
bool IsControlInCodePage(unsigned char byte);

// `name` with every run of the characters / \ : " * ? < > | turned into one "_", as
// FileNameFromURL does.
std::string ReplaceNameRuns(const std::string& name);

}  // namespace modInternetFile
