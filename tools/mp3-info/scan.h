#pragma once
// A music folder read across the machine's cores: the MP3 files under some folders, found in
// a stable order, read on a pool of threads in batches, handed back in that order as they
// are done.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "id3/id3.h"

namespace mp3info {

// What a scan says of one path: a song that was read, or why it could not be.
struct SongRecord {
  std::string Path;
  mdlID3::MP3File File;
  std::string Error;  // empty when the song was read
};

struct FoundSongs {
  std::vector<std::string> Songs;      // in byte order of their paths
  std::vector<SongRecord> Unreadable;  // folders that could not be listed, with the reason,
                                       // in byte order of their paths
};

// True for a name that ends in ".mp3", in any case.
bool IsSongName(std::string_view name);

// Every file under `roots` whose name IsSongName (a root that is a file is taken as it is,
// whatever its name). Symbolic links to files are followed, links to folders are not, so a
// link that points back up the tree is no loop. Regular files are taken, and song names
// that cannot be looked at (a broken link, a loop of links), whose records then say why; a
// named pipe or a device is passed over (it would block the reader).
FoundSongs FindSongs(const std::vector<std::string>& roots);

// Why `path` cannot be read as a song, in the system's words ("No such file or directory",
// "Permission denied", "Too many levels of symbolic links"), or "is a folder: use -r", or
// "not a regular file"; empty for a regular file that opens.
std::string WhyNotRead(const std::string& path);

// Reads one song in one open. Error holds why it could not be read: the file could not be
// opened, holds no MPEG audio frame, or its properties cannot be worked out.
SongRecord ReadSong(const std::string& path);

// The most items a thread of ForEachInOrder takes at a time, and how many batches a thread
// the threads may take past the one to hand back next.
inline constexpr std::size_t kMostBatch = 64;
inline constexpr std::size_t kBatchesAhead = 16;

// Runs work(i) for every i below count on `threads` threads, the calling thread one of
// them, and done(i) on the calling thread in the order of i. The threads take the i in
// batches, and done(i) runs once the batch of i is worked and every done before it has run;
// at most kBatchesAhead * kMostBatch items a thread are worked and not yet handed to done.
// With one thread, the calling thread runs work(i) and done(i) in turn. `idle` runs on the
// calling thread after each done, and about every `idleMs` milliseconds while it waits for
// a batch. What `work` throws on any thread is thrown here, on the calling thread, and no
// further items are taken.
void ForEachInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                    const std::function<void(std::size_t)>& done, const std::function<void()>& idle = {},
                    int idleMs = 100);

}  // namespace mp3info
