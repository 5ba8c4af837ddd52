#pragma once
// The stand-in site played as a hostile or broken site, one way at a time, for the tests and
// for a curious user of the demo: every way names a song, and what the site does when it is
// asked for that song.

#include <memory>
#include <string>
#include <vector>

#include "tools/standin-site/endless_site.h"
#include "tools/standin-site/standin_site.h"

namespace StandinSite {

enum class Hostile {
  EndlessDescriptor,     // the descriptor never ends (a server of its own: see HostileSong)
  EndlessHeader,         // the response head never ends (likewise)
  SeparatorsInTitle,     // artist and title full of "/" and "\", ".." among them
  DotDotName,            // no artist or title, and the MP3's own name, less ".mp3", is ".."
  ControlsInTitle,       // C0 controls and an escape sequence in the title
  UndefinedCodePageBytes,  // the code page's five undefined bytes in artist and title
  LongTitle,             // a title of 10,000 characters
  ShortBody,             // the MP3 announces more bytes than it sends, then the connection closes
  RedirectLoop,          // the MP3's address redirects to itself
  RedirectToOtherScheme,  // the MP3's address redirects to a file: address
};

// Every way, in a fixed order, and each one's name ("endless-descriptor", ...).
std::vector<Hostile> AllHostileWays();
std::string HostileName(Hostile way);
// What the site does for a song of `way`, in a line for --help.
std::string HostileDescription(Hostile way);

// What a hostile way needs: the site's root to use (the stand-in's own, or that of a
// server of its own for the endless ways) and that server, kept running while it is held.
struct HostileSong {
  std::string siteUrl;
  std::string songPage;
  std::unique_ptr<EndlessServer> endless;
};

// Makes `site` (started) play `way` for song `id`, whose descriptor lies under `dir`.
// Returns an empty siteUrl when an endless server cannot listen.
HostileSong MakeHostile(Server& site, Hostile way, const std::string& id, const std::string& dir);

}  // namespace StandinSite
