#pragma once
// Internal to the tag library: the text of a kept frame in an encoding its new tag has.
// Version 2.3 knows encodings 0 and 1 only; a frame read from a 2.4 tag (or from a 2.3 tag
// whose writer used 2.4's encodings) may hold UTF-8 or UTF-16 without a mark, which 2.3
// readers show as nothing or as garbage.
#include <cstdint>
#include <vector>

#include "id3/id3.h"

namespace mdlID3 {

// Whether the body of the frame `id` (a 2.3 identifier, or a 2.4 one without a 2.3 twin)
// begins with a text encoding byte whose texts the frame's layout lets this library find.
bool HasTextEncoding(const std::string& id);

// Re-encodes every text of a frame in version-2.3 form whose encoding byte is 2 (UTF-16
// big-endian) or 3 (UTF-8) as encoding 1 (UTF-16 behind the mark FF FE), each text with its
// terminator; the frame's other fields stay as they are. Frames of other encodings, and
// frames without one, are left alone. A malformed UTF-8 or UTF-16 sequence becomes U+FFFD.
void ReencodeForVersion23(ID3Frame& frame);

}  // namespace mdlID3
