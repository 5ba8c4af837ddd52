#pragma once
// The ID3v2 tag at the start of a saved song: the program's title, artist and comment put
// into the tag the song came with, without holding the song in memory.
#include <string>
#include <system_error>

#include "id3/id3.h"

namespace modMain {

// Puts the record's title and artist (those that are not empty) and its comment (language
// "eng", no description) into the ID3v2 tag at the start of the file at `path`, or into a
// new ID3v2.3 tag when it has none. Every other frame of the song's own tag is kept as it
// was, so the album, year, track, genre, pictures and further comments the user's library
// reads survive the download. False, with the tag library's cause in `error`, when the tag
// could not be written; the file is then unchanged.
bool PutLeadingTag(const std::string& path, const mdlID3::ID3Tag& tag, std::error_code& error);

}  // namespace modMain
