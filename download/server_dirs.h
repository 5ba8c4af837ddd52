#pragma once
// The site's server directories, read from dirs.dat in the application's folder.
#include <functional>
#include <string>
#include <vector>

#include "download/download_error.h"
#include "platform/workflow_view.h"

namespace modMain {

// After LoadServerDirs: the n entries of dirs.dat at indices 0 to n - 1, in file order, and
// one further empty text at index n.
extern std::vector<std::string> ServerDirs;

// The most entries dirs.dat may hold.
inline constexpr std::size_t kMaxServerDirs = 255;

// Rebuilds ServerDirs from dirs.dat. When the file is missing, tells the user to reinstall
// (through view.message) and ends the program at once. Throws DownloadError when the file
// holds more than kMaxServerDirs entries or cannot be read.
void LoadServerDirs(const Platform::WorkflowView& view = Platform::WorkflowView{});

// Thrown by LoadServerDirs when the program-end hook returns instead of ending the program.
// Deliberately not a std::exception: no error path of the program may take it for an
// ordinary failure and carry on.
struct ProgramEnded {};

// What "end the program at once" does (by default: leave the process immediately with a
// failure status, without any window's close processing). Tests replace it; an empty
// function restores the default.
void SetProgramEndHook(std::function<void()> hook);

}  // namespace modMain
