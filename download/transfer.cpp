#include "download/transfer.h"

#include <cstdint>
#include <optional>

#include "download/download_error.h"
#include "download/progress.h"
#include "net/internet_file.h"
#include "platform/inet.h"
#include "platform/text_file.h"

namespace modMain {
namespace {

std::string OutputPath(const std::string& name) {
  return modInternetFile::FixPath(name + ".mp3");
}

// An error page must never be saved as a song.
void RejectErrorStatus(Platform::HINTERNET hHttp) {
  const std::string code = modInternetFile::GetStatusCode(hHttp);
  if (code.empty() || code[0] < '4') return;  // not HTTP (FTP), or not an error
  std::string answer = code;
  if (const std::string reason = modInternetFile::GetStatusText(hHttp); !reason.empty())
    answer += " " + reason;
  throw DownloadError("the server answered " + answer + " instead of the song");
}

// The Content-Length as a size to measure progress by: a whole number above 0.
std::optional<double> ParseTotal(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  double value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value <= 0) return std::nullopt;
  return value;
}

double RequireTotal(const std::string& text) {
  if (const auto total = ParseTotal(text)) return *total;
  if (text.empty()) {
    throw DownloadError("the server did not say how large the song is (no Content-Length), so "
                        "its download cannot be measured");
  }
  throw DownloadError("the server gave the song's size as \"" + text +
                      "\", which is not a size its download can be measured by");
}

std::string Bytes(double count) { return std::to_string(static_cast<std::int64_t>(count)); }

}  // namespace

void SaveChunk(const std::string& name, std::string_view text, bool first) {
  const std::string path = OutputPath(name);
  try {
    Platform::SequentialWriter file;
    file.Open(path, first ? Platform::SequentialWriter::Mode::Output
                          : Platform::SequentialWriter::Mode::Append);
    file.Print(text);
    // The song goes to the disk while the rest arrives, so little is left to write when
    // the tag writes make it durable at the end, and the window does not wait for all of it
    // then.
    file.StartWriteBack();
    file.Close();
  } catch (const Platform::PlatformError& error) {
    throw DownloadError("couldn't write '" + path + "': " + error.what());
  }
}

TransferEnd RunTransfer(const Platform::WorkflowView& view, TransferState& state,
                        const std::string& mp3Address, const std::string& fileName,
                        char decimalPoint) {
  view.Status("Trying to create a connection...");
  state.hInternet.Reset(Platform::InternetOpen("", Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0));
  view.Status("Getting File... :D");
  if (state.hInternet.Get() != 0) {
    state.hHttp.Reset(Platform::InternetOpenUrl(state.hInternet.Get(), mp3Address, "", 0, 0));
  }
  // An address that cannot be opened is a failed connection too: nothing would arrive, and
  // an empty file must not be reported as a saved song.
  if (state.hInternet.Get() == 0 || state.hHttp.Get() == 0) {
    // The host and the reason, when the request itself went out and found no server.
    const std::string cause =
        state.hInternet.Get() != 0 ? "\r\n" + Platform::DescribeFailure(Platform::InternetLastFailure()) : "";
    state.CloseHandles();
    // The open also fails when the window was closed while it waited: the user has left,
    // and nothing more is shown.
    if (view.Closing()) return TransferEnd::NoConnection;
    view.Status("Error");
    view.Message("Error Trying Connection!" + cause, Platform::MsgIcon::Error);
    view.Status("None");
    return TransferEnd::NoConnection;
  }

  view.Step(Platform::TransferStep::Connected);
  view.Status("Getting MP3 size...");
  const std::string totalText = modInternetFile::GetContentLength(state.hHttp.Get());
  RejectErrorStatus(state.hHttp.Get());

  // The received bytes not yet written: the first `held` bytes of `content`. Blocks are
  // read straight to its end, which has room for one more block whenever a read is made,
  // so no block is copied again on its way to the file.
  std::string content(kChunkThreshold + kTransferBlock, '\0');
  std::size_t held = 0;
  bool first = true;
  view.Status("Downloading MP3...");

  std::int32_t got = 0;
  Platform::InternetReadFile(state.hHttp.Get(), content.data(), kTransferBlock, got);
  held = static_cast<std::size_t>(got);
  state.dblDone += got;
  view.Step(Platform::TransferStep::Receiving);

  // Known once the body has not arrived whole in the first read.
  std::optional<double> total;
  Platform::TransferDisplay display;
  bool readFailed = false;
  for (;;) {
    if (!Platform::InternetReadFile(state.hHttp.Get(), content.data() + held, kTransferBlock, got)) {
      readFailed = true;
      break;
    }
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
    if (held > kChunkThreshold) {
      SaveChunk(fileName, std::string_view(content.data(), held), first);
      held = 0;
      first = false;
    }
    state.dblDone += got;
    if (!total) total = RequireTotal(totalText);
    FormatProgress(state.dblDone, *total, state.lngSpeed, decimalPoint, display);
    view.Progress(display);
    view.Events();
  }

  // The cancel operation closes the handles; a read that failed on its own did not.
  const bool cancelled = state.hHttp.Get() == 0;
  state.CloseHandles();
  // No byte of the song arrived: there is nothing to save, so no file is made, and a file
  // the user had under this name stays as it was.
  if (state.dblDone == 0) {
    if (cancelled) return TransferEnd::Cancelled;
    throw DownloadError("the server sent no data for the song");
  }
  SaveChunk(fileName, std::string_view(content.data(), held), first);

  if (!cancelled) {
    const std::optional<double> expected = ParseTotal(totalText);
    if (readFailed || (expected && state.dblDone < *expected)) {
      throw DownloadError("the download is incomplete: " + Bytes(state.dblDone) + " of " +
                          (expected ? Bytes(*expected) : std::string("an unknown number of")) +
                          " bytes arrived before the connection ended; '" + OutputPath(fileName) +
                          "' keeps what arrived");
    }
  }
  view.Status("Done!");
  view.Step(Platform::TransferStep::Finished);
  return TransferEnd::Saved;
}

}  // namespace modMain
