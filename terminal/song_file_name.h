#pragma once
// The name a song is saved under, where the window would ask.
#include <string>

#include "net/file_name.h"
#include "net/song_info.h"

namespace modTerminal {

// The longest name in bytes that most file systems hold.
inline constexpr std::size_t kMaxNameBytes = modInternetFile::kMaxFileNameBytes;

// "Artist - Title" when the locator cut both and neither is empty, otherwise the last
// element of the MP3 address as FileNameFromURL gives it, without its ".mp3" (the transfer
// adds that). The characters a name cannot hold become "_" as FileNameFromURL makes them,
// and so do control characters (C1 included); the name is cut at a character's end so that the
// song's part (the name followed by ".mp3.part", the longer of the two files it has) fits
// kMaxNameBytes. Empty when no usable name can be made.
std::string SongFileName(const modInternetFile::SongInfo& found);

}  // namespace modTerminal
