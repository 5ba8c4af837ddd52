#pragma once
// The workflow's own words that several tests of the download expect exactly.
#include <string>

namespace DownloadTexts {

// What the user reads when no server directory gives the song.
inline const std::string kSorry = "Sorry, invalid URL or new server not supported :(";

}  // namespace DownloadTexts
