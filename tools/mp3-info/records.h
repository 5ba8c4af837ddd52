#pragma once
// One line per song for the folder scan: tab-separated fields, or a JSON object.
//
// Fields, in this order: path, tag (the tag the fields come from: "ID3v2.N", "ID3v1" or
// empty), title, artist, album, year, track, genre, comment, version, bitrate (kbit/s),
// frequency (Hz), mode, length (seconds), error (empty, or null in JSON, for a song read).
// The tag fields come from the ID3v2 tag when the file has one, else from the ID3v1 tag.
#include <string>
#include <string_view>

#include "tools/mp3-info/scan.h"

namespace mp3info {

// A text from a file or a file name, fit for a terminal: a tab, a line break or a backslash
// is written \t, \n, \r, \\; any other control character (C0 and DEL as \x1b, \x7f; C1 as
// \u0085) and a byte that is no UTF-8 (as \xNN) escaped too, so that no tag can move the
// cursor, retitle the window or clear the screen.
std::string TerminalText(std::string_view text);
// Tab-separated, each field as TerminalText writes it.
std::string TsvLine(const SongRecord& record);
// A JSON object on one line; bytes of a path that are no UTF-8 become U+FFFD, and the
// control characters (C0, DEL, C1) are written \u escapes.
std::string JsonLine(const SongRecord& record);

}  // namespace mp3info
