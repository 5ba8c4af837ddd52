#pragma once
// A song that is written under "<final name>.part" while it arrives and takes its final
// name only when whole, so that no failure leaves a broken song under a name that looks
// finished or costs the file the user had there.
#include <cstdint>
#include <string>

namespace modMain {

// "<final path>.part"
std::string PartPath(const std::string& finalPath);

// Makes the whole part the song: its bytes to the disk (fdatasync), the rename over
// `finalPath` (replacing what was there), and the folder to the disk, in that order, so a
// power cut at any moment leaves the old file or the new one whole. Throws DownloadError,
// naming the part that stays, when a step fails.
void CommitPart(const std::string& partPath, const std::string& finalPath);

// Puts a song written in place on the disk (its bytes, then its folder's entry), so that it
// is durable before it is reported. Throws DownloadError when it cannot.
void FlushSaved(const std::string& path);

// The size of the file at `path`; -1 when there is none.
std::int64_t FileBytes(const std::string& path);

// The song's bytes written to `path`: `first` creates the file anew (a link or anything else
// at the name is removed, never followed), otherwise they go after its end. Throws WriteError
// naming the cause.
void WritePartChunk(const std::string& path, const char* data, std::size_t size, bool first);

}  // namespace modMain
