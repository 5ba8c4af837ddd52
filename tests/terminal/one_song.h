#pragma once
// The one song "Artist - Title" the part's tests download: id "1", in server directory
// "two/", of `frames` audio frames, with the ETag `etag` (empty: no validator).
#include <cstdint>
#include <string>

#include "tools/standin-site/standin_site.h"

namespace TestSupport {

inline StandinSite::Song OneSong(std::int32_t frames, const std::string& etag) {
  StandinSite::Song song;
  song.id = "1";
  song.artist = "Artist";
  song.title = "Title";
  song.dirs = {"two/"};
  song.frames = frames;
  song.etag = etag;
  return song;
}

}  // namespace TestSupport
