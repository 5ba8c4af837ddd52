#pragma once
// One song of the terminal command: the download command run with the terminal's view.
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/console.h"
#include "terminal/interrupt.h"

namespace modTerminal {

// What every song of a run shares.
struct SongSettings {
  std::string SiteUrl;     // the Zorla site's root, ending in "/"
  std::string WebsiteUrl;  // the program's web site, advertised in the tag's comment
  std::string Folder;      // where songs go; empty for the current folder
  bool Force = false;      // replace an existing file
  bool WithID3 = true;     // the ID3 option
  char DecimalPoint = '.';
  bool NoContinue = false;  // start anew a part left by an earlier run
  std::int32_t Retries = 5;  // how many times a broken download is continued
  // Bound: the pauses before a download is continued go here instead of being waited.
  std::function<void(std::int32_t seconds)> Pauses{};
};

enum class SongEnd {
  Saved,        // saved whole, tagged and reported
  Failed,       // not saved, or saved without its tag; the error line has been written
  Interrupted,  // Ctrl-C: what arrived stays in the song's part, untagged, and said so
  ProgramEnded, // dirs.dat has gone: no song can be located
};

// Downloads the song of the page at `address`. Progress goes to the console's progress
// line, the report to its song line, errors to its error lines.
SongEnd GetSong(const std::string& address, const SongSettings& settings, Console& console,
                const InterruptWatch& interrupt);

}  // namespace modTerminal
