#pragma once
// Finds the MP3 address of a song from its page address, by asking each server directory of
// dirs.dat for the song's descriptor in turn.
#include <string>

#include "net/song_info.h"
#include "net/workflow_view.h"

namespace modMain {

// Tries the directories of dirs.dat under `siteUrl` (the site's root, ending in "/") for the
// song of `pageAddress`. Returns the MP3 address with the artist and title last cut on the
// way (present only when some directory gave them); an empty address when the download
// command must end here: the user has been told why, or view.closing() turned true.
// Throws DownloadError when dirs.dat lists no directory or cannot be read.
modInternetFile::SongInfo LocateSong(const modInternetFile::WorkflowView& view, const std::string& siteUrl,
                                     const std::string& pageAddress, bool withID3);

// The song id of a song page address: everything after the first "="; empty when the
// address holds no "=" or nothing after it, and then no song can be asked for.
std::string SongIdOf(const std::string& address);

}  // namespace modMain
