#pragma once
// The site's server directories, read from dirs.dat in the application's folder.
#include <string>
#include <vector>

#include "download/download_error.h"
#include "net/workflow_view.h"

namespace modMain {

// The most entries dirs.dat may hold.
inline constexpr std::size_t kMaxServerDirs = 255;

// The server directories of dirs.dat, read afresh: the n entries at indices 0 to n - 1, in
// file order, and one further empty text at index n. When the file is missing, tells the
// user to reinstall (through view.message) and ends the program at once (view.endProgram).
// Throws DownloadError when the file holds more than kMaxServerDirs entries or cannot be
// read.
std::vector<std::string> LoadServerDirs(
    const modInternetFile::WorkflowView& view = modInternetFile::WorkflowView{});

// Thrown by LoadServerDirs when view.endProgram returns instead of ending the program.
// Deliberately not a std::exception: no error path of the program may take it for an
// ordinary failure and carry on.
struct ProgramEnded {};

}  // namespace modMain
