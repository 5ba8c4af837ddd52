#include "download/locator.h"

#include <optional>
#include <vector>

#include "download/server_dirs.h"

namespace modMain {

constexpr const char* kNoSong = "Sorry, invalid URL or new server not supported :(";

std::string SongIdOf(const std::string& address) {
  const auto equals = address.find('=');
  return equals == std::string::npos ? std::string() : address.substr(equals + 1);
}

modInternetFile::SongInfo LocateSong(const modInternetFile::WorkflowView& view, const std::string& siteUrl,
                                     const std::string& pageAddress, bool withID3) {
  view.Status("Getting MP3 ID...");
  const std::string songId = SongIdOf(pageAddress);
  // Without an id every directory would be asked for "secm.xml", or for the whole address
  // inside its path: the address is refused before any request.
  if (songId.empty()) {
    view.Message(kNoSong, Platform::MsgIcon::Error, Platform::kBoxTitle);
    view.Status("None");
    return {};
  }
  // Read afresh for every download; the loop keeps its own list while window events run.
  const std::vector<std::string> dirs = LoadServerDirs(view);

  const std::size_t count = dirs.size() - 1;
  if (count == 0) throw DownloadError("'dirs.dat' lists no server directories");

  modInternetFile::SongInfo found;
  // Stays set while no directory has answered at all: then the site, not the address, is
  // what failed, and the user is told so.
  std::optional<Platform::InternetFailure> notReached;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string address = siteUrl + dirs[i] + "secm" + songId + ".xml";
    modInternetFile::SongInfo info = modInternetFile::GetSongInfo(view, address, withID3);
    if (info.Artist) found.Artist = std::move(info.Artist);
    if (info.Title) found.Title = std::move(info.Title);
    if (i == 0 || notReached) notReached = std::move(info.NotReached);
    view.Events();
    // Nothing may be shown or asked for once the user has closed the program.
    if (view.Closing()) return {};
    if (!info.Mp3Address.empty()) {
      found.Mp3Address = std::move(info.Mp3Address);
      return found;
    }
    view.Status("Trying other server...");
  }

  std::string text = kNoSong;
  if (notReached) text += "\r\nThe site could not be reached (" + Platform::DescribeFailure(*notReached) + ")";
  view.Message(text, Platform::MsgIcon::Error, Platform::kBoxTitle);
  view.Status("None");
  return found;
}

}  // namespace modMain
