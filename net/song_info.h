#pragma once
// Fetches one song descriptor of the Zorla site and cuts the MP3 address (and, with the ID3
// option ticked, the artist and title) out of it.
#include <optional>
#include <string>

#include "platform/inet.h"
#include "net/workflow_view.h"

namespace modInternetFile {

// What one descriptor gave. Artist and title are present only when they were cut; the
// window's boxes keep their old text otherwise. Texts are UTF-8 (the descriptor's bytes are
// taken in the program's code page).
struct SongInfo {
  std::string Mp3Address;  // empty when none could be cut
  std::optional<std::string> Artist;
  std::optional<std::string> Title;
  // Set when the descriptor's server could not be reached at all (no response came), with
  // the host and the reason.
  std::optional<Platform::InternetFailure> NotReached;
};

// The most bytes read of one descriptor. A descriptor is under a kilobyte; one that goes on
// past this is not read further, and its directory counts as one that has no descriptor.
inline constexpr std::size_t kMaxDescriptorBytes = 1 << 20;

// Cuts the MP3 address, and with `withID3` the artist and title, out of a descriptor body
// (bytes). Positions follow the descriptor's markers as the site writes them; a cut whose
// length comes out negative gives nothing.
SongInfo CutSongInfo(const std::string& content, bool withID3);

// Fetches the descriptor at `address` (at most kMaxDescriptorBytes of it) and cuts it
// (CutSongInfo). Every step stands alone: a failing step is passed over and leaves its
// target unchanged; nothing is thrown. Progress
// goes to view.status; a missing internet session is reported through view.message.
SongInfo GetSongInfo(const modInternetFile::WorkflowView& view, std::string address, bool withID3);

}  // namespace modInternetFile
