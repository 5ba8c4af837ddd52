#pragma once
// Puts an ID3v2 tag in front of a saved song without holding the song in memory.
#include <string>

#include "id3/id3.h"

namespace modMain {

// Writes `tag` as an ID3v2.3 tag at the start of the file at `path`. A file that already
// starts with an ID3v2 tag is handed to the tag library as it is (its frames are kept).
// Otherwise the tag and then the file's bytes, copied in blocks, go to a new file beside it,
// which then takes the file's place: a song of any size costs a block of memory, and until
// that last step the file stays as it was. False when the tag could not be written; the
// file is then unchanged.
bool PrependID3v2Tag(const std::string& path, const mdlID3::ID3Tag& tag);

}  // namespace modMain
