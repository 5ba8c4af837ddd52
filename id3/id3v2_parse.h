#pragma once
// The ID3v2 walk over an open file, as the library's own reader, writer and update use it.
// Internal: a program reads tags through the path-taking operations of id3.h.

#include <cstdint>

#include "id3/id3.h"
#include "id3/io/tag_file.h"

namespace mdlID3 {

// Total size of the ID3v2 tag (header, body, footer) starting at offset, or 0.
std::int32_t GetID3v2TagSize(TagFile& file, std::int32_t offset);
// Reads the tag whose header is at offset; returns the position a SEEK frame names, or -1.
// With `kept`, every frame of the tag (in its version-2.3 form) is appended to it instead
// of filling the record's fields; without, only the record is filled. A 2.3 or 2.4 piece
// whose identifier is not four characters of A-Z and 0-9 is walked past and never kept,
// so a rewrite cannot carry it.
std::int32_t ParseID3v2Tag(TagFile& file, std::int32_t offset, ID3Tag& tag,
                           KeptFrames* kept = nullptr);
// Reads the tag at the start of the file and every tag its "SEEK" frames chain on to;
// false when the file does not begin with "ID3".
bool ParseID3v2Chain(TagFile& file, ID3Tag& tag, KeptFrames* kept = nullptr);
// The tags of a chain behind its first: from `position`, which the first tag's "SEEK" frame
// named (ParseID3v2Tag's result; nothing for -1 or 0), as ParseID3v2Chain reads them.
void ParseID3v2ChainFrom(TagFile& file, std::int32_t position, ID3Tag& tag, KeptFrames* kept);

}  // namespace mdlID3
