#include "download/transfer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "download/download_error.h"
#include "download/resume.h"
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

// Writes a chunk of the song; `first` starts the file.
using ChunkWriter = std::function<void(std::string_view text, bool first)>;

enum class Outcome { Whole, Cut, NoConnection, Cancelled };

// A continued part cannot be: the transfer starts over from the song's first byte.
struct StartOver {};

Outcome Transfer(const modInternetFile::WorkflowView& view, TransferState& state, const std::string& mp3Address,
                 const std::string& path, const ChunkWriter& write, std::size_t hold, char decimalPoint,
                 PartResume* resume);

// The request's headers: a continued part asks for the rest, and only of the version it holds.
std::string RangeHeaders(const PartResume* resume) {
  if (resume == nullptr || resume->Offset <= 0) return {};
  return "Range: bytes=" + std::to_string(resume->Offset) + "-\r\nIf-Range: " + resume->Validator;
}

// What the answer to a continued part says: the rest of the same version of the song (the
// transfer counts from the part's size and appends), the whole song (it starts from 0), or
// nothing usable (StartOver). Returns the song's whole size as text, as the transfer measures
// it; for a fresh answer, its Content-Length. Keeps the answer's validator in `resume`.
std::string ReadResumeAnswer(Platform::HINTERNET hHttp, PartResume& resume, const std::string& contentLength) {
  const std::string range = RawHeader(hHttp, Platform::HTTP_QUERY_CONTENT_RANGE);
  const std::string code = modInternetFile::GetStatusCode(hHttp);
  if (resume.Offset > 0 && code == "206") {
    const auto parts = ParseContentRange(range);
    // A body longer or shorter than the rest of the song would splice two versions.
    if (!parts || parts->First != resume.Offset || parts->Last != parts->Total - 1 ||
        contentLength != std::to_string(parts->Total - resume.Offset)) {
      throw StartOver{};
    }
    return std::to_string(parts->Total);
  }
  // A 416 (the part is no prefix of this song), or a piece the request did not ask for.
  if (resume.Offset > 0 && (code == "416" || code == "206" || !range.empty())) throw StartOver{};
  resume.Offset = 0;
  resume.Validator = ResponseValidator(hHttp);
  return contentLength;
}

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
    throw WriteError("couldn't write '" + path + "': " + error.what());
  }
}

TransferEnd RunTransfer(const modInternetFile::WorkflowView& view, TransferState& state,
                        const std::string& mp3Address, const std::string& fileName,
                        char decimalPoint) {
  const auto write = [&fileName](std::string_view text, bool first) { SaveChunk(fileName, text, first); };
  switch (Transfer(view, state, mp3Address, OutputPath(fileName), write, kChunkThreshold, decimalPoint, nullptr)) {
    case Outcome::NoConnection: return TransferEnd::NoConnection;
    case Outcome::Cancelled: return TransferEnd::Cancelled;
    case Outcome::Whole:
    case Outcome::Cut: break;
  }
  return TransferEnd::Saved;
}

PartEnd RunPartTransfer(const modInternetFile::WorkflowView& view, TransferState& state,
                        const std::string& mp3Address, SongPart& part, char decimalPoint, PartResume resume) {
  const auto write = [&part, &resume](std::string_view text, bool first) {
    if (first) part.StartOver(resume.Validator);
    part.Append(text.data(), text.size());
  };
  // Each block goes to the part as it arrives: nothing waits in memory for a later write.
  Outcome outcome;
  try {
    outcome = Transfer(view, state, mp3Address, part.Path(), write, 0, decimalPoint, &resume);
  } catch (const StartOver&) {
    state.CloseHandles();
    state.Prepare();
    resume = PartResume{};
    outcome = Transfer(view, state, mp3Address, part.Path(), write, 0, decimalPoint, &resume);
  }
  switch (outcome) {
    case Outcome::NoConnection: return PartEnd::NoConnection;
    case Outcome::Cancelled: return PartEnd::Cancelled;
    case Outcome::Cut: return PartEnd::Cut;
    case Outcome::Whole: break;
  }
  return PartEnd::Whole;
}

namespace {

Outcome Transfer(const modInternetFile::WorkflowView& view, TransferState& state, const std::string& mp3Address,
                 const std::string& path, const ChunkWriter& write, std::size_t hold, char decimalPoint,
                 PartResume* resume) {
  view.Status("Trying to create a connection...");
  state.hInternet.Reset(Platform::InternetOpen("", Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0));
  view.Status("Getting File... :D");
  if (state.hInternet.Get() != 0) {
    state.hHttp.Reset(Platform::InternetOpenUrl(state.hInternet.Get(), mp3Address, RangeHeaders(resume), 0, 0));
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
    if (view.Closing()) return Outcome::NoConnection;
    view.Status("Error");
    view.Message("Error Trying Connection!" + cause, Platform::MsgIcon::Error);
    view.Status("None");
    return Outcome::NoConnection;
  }

  view.Step(modInternetFile::TransferStep::Connected);
  view.Status("Getting MP3 size...");
  std::string totalText = modInternetFile::GetContentLength(state.hHttp.Get());
  if (resume != nullptr) totalText = ReadResumeAnswer(state.hHttp.Get(), *resume, totalText);
  RejectErrorStatus(state.hHttp.Get());

  // The received bytes not yet written: the first `held` bytes of `content`. Blocks are
  // read straight to its end, which has room for one more block whenever a read is made,
  // so no block is copied again on its way to the file.
  std::string content(std::max<std::size_t>(hold, kTransferBlock) + kTransferBlock, '\0');
  std::size_t held = 0;
  // A continued part counts what it held: the progress shows the share of the whole song.
  const bool continued = resume != nullptr && resume->Offset > 0;
  if (continued) state.dblDone = static_cast<double>(resume->Offset);
  const double startedAt = state.dblDone;
  bool first = !continued;
  view.Status("Downloading MP3...");

  std::int32_t got = 0;
  // The first read counts as every other: one that fails is a connection that ended.
  bool readFailed = !Platform::InternetReadFile(state.hHttp.Get(), content.data(), kTransferBlock, got);
  if (readFailed) got = 0;
  held = static_cast<std::size_t>(got);
  state.dblDone += got;
  view.Step(modInternetFile::TransferStep::Receiving);

  // Known once the body has not arrived whole in the first read.
  std::optional<double> total;
  modInternetFile::TransferDisplay display;
  while (!readFailed) {
    if (!Platform::InternetReadFile(state.hHttp.Get(), content.data() + held, kTransferBlock, got)) {
      readFailed = true;
      break;
    }
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
    if (held > hold) {
      write(std::string_view(content.data(), held), first);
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
  // A server that went silent is told apart from one that ended the connection: the user
  // may try again later, or look at the network.
  const long stalledFor = readFailed && !cancelled ? Platform::InternetStalledFor(state.hHttp.Get()) : 0;
  const std::string silence = "the server sent no data for " + std::to_string(stalledFor) + " s";
  state.CloseHandles();
  // No byte of the song arrived: there is nothing to save, so no file is made, and a file
  // the user had under this name stays as it was.
  if (state.dblDone == startedAt) {
    if (cancelled) return Outcome::Cancelled;
    if (stalledFor > 0) throw DownloadError(silence + "; nothing of the song arrived");
    throw DownloadError("the server sent no data for the song");
  }
  write(std::string_view(content.data(), held), first);

  const std::optional<double> expected = ParseTotal(totalText);
  if (!cancelled) {
    if (readFailed || (expected && state.dblDone < *expected)) {
      throw DownloadError("the download is incomplete: " + Bytes(state.dblDone) + " of " +
                          (expected ? Bytes(*expected) : std::string("an unknown number of")) +
                          (stalledFor > 0 ? " bytes arrived, then " + silence : " bytes arrived before the connection ended") +
                          "; '" + path + "' keeps what arrived");
    }
  }
  view.Status("Done!");
  view.Step(modInternetFile::TransferStep::Finished);
  return cancelled && (!expected || state.dblDone < *expected) ? Outcome::Cut : Outcome::Whole;
}

}  // namespace

}  // namespace modMain
