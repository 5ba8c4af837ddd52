#pragma once
// Internal to the tag library: the reads of ReadID3v2Tag, ReadID3v1Tag and GetMP3Info over
// a file that is open already, each through the caller's window, so that ReadMP3File takes
// all three from one open and from the blocks the others have read.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "id3/io/file_window.h"
#include "id3/id3.h"
#include "id3/mpeg_header.h"
#include "id3/io/tag_file.h"

namespace mdlID3 {

// The window of the reads below: a first block of the frame search with the three bytes
// behind it, which also holds the tag header and the frames of a usual tag.
inline constexpr std::size_t kFileReadBlock = kSyncFirstBlock + 3;
static_assert(kFileReadBlock <= FileWindow::kInPlace, "a song's reads would allocate");

// The first bytes of the file, kept apart from the window: the properties look at them
// after the tag reader has moved the window on.
struct FileHead {
  explicit FileHead(FileWindow& window) {
    const auto first = window.Get(0, sizeof bytes);
    std::copy(first.begin(), first.end(), bytes);
    count = first.size();
  }
  std::uint8_t bytes[10] = {};
  std::size_t count = 0;  // of them read
};

bool ReadID3v2Tag(TagFile& file, FileWindow& window, ID3Tag& tag);
bool ReadID3v1Tag(TagFile& file, FileWindow& window, ID3Tag& tag);
bool GetMP3Info(TagFile& file, FileWindow& window, const FileHead& head, MP3Info& info);

}  // namespace mdlID3
