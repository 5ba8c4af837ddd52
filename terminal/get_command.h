#pragma once
// zorlarip-get: the download command for a terminal and for batches. It runs the same
// stages as the window, for each song page address it is given, and needs no display.
#include <cstdint>
#include <functional>
#include <string>

#include "site_config.h"

namespace modTerminal {

// Exit statuses.
inline constexpr int kAllSaved = 0;
inline constexpr int kSomeFailed = 1;  // a song failed, or Ctrl-C stopped the batch
inline constexpr int kBadUsage = 2;    // a command line it cannot follow, or no dirs.dat

struct Site {
  std::string SiteUrl = SiteConfig::kZorlaSiteUrl;  // the Zorla site's root, ending in "/"
  std::string WebsiteUrl = SiteConfig::kWebsiteUrl;
};

// Where a test has the pauses before a broken download is continued go, instead of being
// waited.
using PauseRecorder = std::function<void(std::int32_t seconds)>;

// Runs the command with its arguments (argv[0] the program's name) against `site`; writes
// to standard output and standard error, reads standard input for "-a -". Returns the exit
// status.
int GetCommandMain(int argc, char** argv, const Site& site = Site{}, const PauseRecorder& pauses = {});

}  // namespace modTerminal
