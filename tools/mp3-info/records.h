#pragma once
// One line per song for the folder scan: tab-separated fields, or a JSON object.
//
// Fields, in this order: path, tag (the tag the fields come from: "ID3v2.N", "ID3v1" or
// empty), title, artist, album, year, track, genre, comment, version, bitrate (kbit/s),
// frequency (Hz), mode, length (seconds), error (empty, or null in JSON, for a song read).
// The tag fields come from the ID3v2 tag when the file has one, else from the ID3v1 tag.
#include <string>

#include "tools/mp3-info/scan.h"

namespace mp3info {

// Tab-separated; a tab, a line break or a backslash inside a field is written \t, \n, \r, \\.
std::string TsvLine(const SongRecord& record);
// A JSON object on one line; bytes of a path that are no UTF-8 become U+FFFD.
std::string JsonLine(const SongRecord& record);

}  // namespace mp3info
