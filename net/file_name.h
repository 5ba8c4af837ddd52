#pragma once
// A name for a file on disk, made from a web address.

#include <string>

namespace modInternetFile {

// The last element of the address's path, its query and fragment included (nothing is
// decoded), with every run of the characters / \ : " * ? < > | turned into one "_".
// An element ends at a slash, backslash or colon that has a character other than a slash or
// backslash after it, so a path ending in "/" gives its last folder name followed by "_".
// Text from the first NUL on is dropped. Empty text when the address has no path or cannot
// be split (a path of 1024 bytes or more included).
// The result may still be "." or "..": a caller that joins it to a folder checks for those.
std::string FileNameFromURL(const std::string& address);

// `name` with every run of the characters / \ : " * ? < > | turned into one "_", as
// FileNameFromURL does.
std::string ReplaceNameRuns(const std::string& name);

}  // namespace modInternetFile
