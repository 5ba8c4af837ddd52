#pragma once
// Finds the MP3 address of the song whose page address is in the window's address box, by
// asking each server directory of dirs.dat for the song's descriptor in turn.
#include <string>

class frmMain;

namespace modMain {

// Returns the MP3 address; empty text when the download command must end here (the user has
// been told why, or the window was closed meanwhile). Throws DownloadError when dirs.dat
// lists no directory or cannot be read.
std::string LocateSong(frmMain& form);

// The song id of a song page address: everything after the first "=", or the whole text.
std::string SongIdOf(const std::string& address);

}  // namespace modMain
