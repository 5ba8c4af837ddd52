/*
 * Fetches a descriptor in a fixed order: open a session, open the address, read the body block by
 * block into `content`, close both handles, then cut the result with CutSongInfo. Each step is
 * wrapped in Platform::PassOver, so a step that fails is passed over and the next one still runs.
 * The steps share the two handles, the read buffer and `content`, so they must keep this order.
 */
#include "net/song_info.h"

#include <cstdint>

#include "net/internet_file.h"
#include "platform/inet.h"
#include "platform/inet_handle.h"
#include "platform/pass_over.h"

namespace modInternetFile {
namespace {

// The read buffer holds exactly one block of this size.
constexpr std::int32_t kBlockSize = 2048;

}  // namespace

SongInfo GetSongInfo(const modInternetFile::WorkflowView& view, std::string address, bool withID3) {
  std::string content;
  Platform::InetHandle hOpen;
  Platform::InetHandle hFile;

  Platform::PassOver([&] { view.Events(); });
  Platform::PassOver([&] {
    hOpen.Reset(Platform::InternetOpen(kUserAgent, Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0));
  });
  Platform::PassOver([&] { view.Status("Opening HTML..."); });
  Platform::PassOver([&] {
    hFile.Reset(Platform::InternetOpenUrl(hOpen.Get(), address, "",
                                          Platform::INTERNET_FLAG_RELOAD, 0));
  });
  Platform::PassOver([&] { view.Events(); });

  // This check comes after both opens: without a session nothing more can be done, so the user is
  // told and an empty SongInfo is returned.
  if (hOpen.Get() == 0) {
    Platform::PassOver([&] { view.Message("Error Trying Connection!", Platform::MsgIcon::Error); });
    return {};
  }

  std::optional<Platform::InternetFailure> notReached;
  // A failed open of the address while a session exists does not end the fetch here. The failure
  // is kept for the caller in NotReached.
  if (hFile.Get() == 0) notReached = Platform::InternetLastFailure();

  std::string buffer(kBlockSize, ' ');
  bool tooLong = false;
  // Appends the next block; false at the end of the body, when the read fails, or once the
  // descriptor has gone past its limit.
  auto readBlock = [&]() {
    std::int32_t bytesRead = 0;
    if (!Platform::InternetReadFile(hFile.Get(), buffer.data(), kBlockSize, bytesRead) ||
        bytesRead <= 0) {
      return false;
    }
    // The limit is checked before appending, so `content` never grows past kMaxDescriptorBytes.
    // Example: with 1048000 bytes held, a 2048-byte block would reach 1050048, which is over
    // 1048576, so `tooLong` is set and nothing is appended.
    if (content.size() + static_cast<std::size_t>(bytesRead) > kMaxDescriptorBytes) {
      tooLong = true;
      return false;
    }
    content.append(buffer.data(), static_cast<std::size_t>(bytesRead));
    return true;
  };
  // The first block is read on its own. The status text therefore appears only after a second
  // block arrives, and a body that fits in one block never shows "Getting HTML...".
  Platform::PassOver([&] {
    readBlock();
    view.Events();
  });
  Platform::PassOver([&] {
    while (readBlock()) {
      view.Status("Getting HTML...");
      view.Events();
    }
  });

  Platform::PassOver([&] { hFile.Close(); });
  Platform::PassOver([&] { hOpen.Close(); });
  Platform::PassOver([&] { view.Status("Searching MP3 Path..."); });

  SongInfo info;
  // What was read of an endless descriptor is no descriptor: nothing is cut from it.
  if (tooLong) content.clear();
  Platform::PassOver([&] { info = CutSongInfo(content, withID3); });
  info.NotReached = std::move(notReached);
  return info;
}

}  // namespace modInternetFile
