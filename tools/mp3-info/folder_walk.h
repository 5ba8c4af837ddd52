#pragma once
// The scan's walk through a folder, one file a system (folder_walk_posix.cpp,
// folder_walk_windows.cpp): what it finds, in the order the system lists it; FindSongs sorts.
#include <string>

#include "tools/mp3-info/scan.h"

namespace mp3info {

// Adds to found.Songs every song under `folder` as FindSongs describes them, and to
// found.Unreadable each folder that could not be listed, with why.
void WalkFolder(const std::string& folder, FoundSongs& found);

}  // namespace mp3info
