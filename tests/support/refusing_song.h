#pragma once
// A stand-in song whose descriptor names an MP3 on a host that refuses every connection.
#include <string>

#include "support/loopback_listener.h"
#include "tools/standin-site/standin_site.h"

namespace TestSupport {

// Found in the directory "one/", with artist "A" and title "T"; its MP3 lies on `host`.
inline StandinSite::Song RefusingHostSong(const std::string& id, const RefusingPort& host) {
  StandinSite::Song song;
  song.id = id;
  song.dirs = {"one/"};
  song.descriptorBody = "<song path=\"" + host.BaseUrl() + "gone.mp3\" artist=\"A\" title=\"T\"/>";
  return song;
}

}  // namespace TestSupport
