#include "download/transfer_try.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "download/continue_protocol.h"
#include "download/download_error.h"
#include "download/progress.h"
#include "download/resume.h"
#include "download/transfer.h"
#include "net/internet_file.h"
#include "platform/inet.h"

namespace modMain {
namespace {

using Kind = TryEnd::Kind;

std::string StatusAnswer(Platform::HINTERNET hHttp, const std::string& code) {
  std::string answer = code;
  if (const std::string reason = modInternetFile::GetStatusText(hHttp); !reason.empty()) answer += " " + reason;
  return answer;
}

// An error page must never be saved as a song.
void RejectErrorStatus(Platform::HINTERNET hHttp) {
  const std::string code = modInternetFile::GetStatusCode(hHttp);
  if (code.empty() || code[0] < '4') return;  // not HTTP (FTP), or not an error
  throw DownloadError("the server answered " + StatusAnswer(hHttp, code) + " instead of the song");
}

std::int64_t RequireTotal(const std::optional<std::int64_t>& total, const std::string& text) {
  if (total) return *total;
  if (text.empty()) {
    throw DownloadError("the server did not say how large the song is (no Content-Length), so "
                        "its download cannot be measured");
  }
  throw DownloadError("the server gave the song's size as \"" + text +
                      "\", which is not a size its download can be measured by");
}

// Opens the request. False when nothing could be opened: the user has been told, unless the
// try is quiet (the cause is then in `failure`) or the window is closing.
bool Connect(const modInternetFile::WorkflowView& view, TransferState& state, const std::string& mp3Address,
             const TryRequest& request, std::string& failure) {
  view.Status("Trying to create a connection...");
  state.hInternet.Reset(Platform::InternetOpen("", Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0));
  view.Status("Getting File... :D");
  if (state.hInternet.Get() != 0) {
    state.hHttp.Reset(Platform::InternetOpenUrl(state.hInternet.Get(), mp3Address,
                                                ContinueHeaders(request.Offset, request.Validator), 0, 0));
  }
  if (state.hInternet.Get() != 0 && state.hHttp.Get() != 0) return true;
  // An address that cannot be opened is a failed connection too: nothing would arrive, and
  // an empty file must not be reported as a saved song. The host and the reason, when the
  // request itself went out and found no server.
  failure = state.hInternet.Get() != 0 ? Platform::DescribeFailure(Platform::InternetLastFailure()) : "";
  state.CloseHandles();
  // The open also fails when the window was closed while it waited: the user has left, and
  // nothing more is shown.
  if (request.Quiet || view.Closing()) return false;
  view.Status("Error");
  view.Message("Error Trying Connection!" + (failure.empty() ? "" : "\r\n" + failure), Platform::MsgIcon::Error);
  view.Status("None");
  return false;
}

// What the answer brings: the rest of the part, the whole song, or nothing the part may take.
struct Answer {
  ContinueVerdict verdict = ContinueVerdict::Whole;
  std::optional<std::int64_t> total;
  std::string totalText;  // the Content-Length as sent, for a message
};

Answer ReadAnswer(Platform::HINTERNET hHttp, const TryRequest& request) {
  Answer answer;
  answer.totalText = modInternetFile::GetContentLength(hHttp);
  const ContinueAnswer judged =
      JudgeContinueAnswer(request.Offset, modInternetFile::GetStatusCode(hHttp),
                          RawHeader(hHttp, Platform::HTTP_QUERY_CONTENT_RANGE), answer.totalText);
  answer.verdict = judged.Verdict;
  answer.total = judged.Total;
  return answer;
}

// How the body's reading ended.
struct BodyEnd {
  bool readFailed = false;
  bool cancelled = false;
  long stalledFor = 0;
};

// Reads the body to its end, handing what arrives to `write` (held up to `hold` bytes) and
// showing the progress after each block but the first.
BodyEnd ReceiveBody(const modInternetFile::WorkflowView& view, TransferState& state, const Answer& answer,
                    const TryRequest& request, const ChunkWriter& write, const std::string* newVersion,
                    char decimalPoint) {
  // The received bytes not yet written: bytes `written` to `held` of `content`. Blocks are
  // read straight to its end, which has room for one more block whenever a read is made,
  // so no block is copied again on its way to the file.
  std::string content(std::max<std::size_t>(request.Hold, kTransferBlock) + kTransferBlock, '\0');
  std::size_t held = 0;
  std::size_t written = 0;
  const auto writeHeld = [&] {
    if (held == written) return;
    write(std::string_view(content.data() + written, held - written), newVersion);
    written = held;
    newVersion = nullptr;
  };
  // With a hold, what arrived goes to the file as soon as a read has to wait for more, so
  // that the file holds every byte that arrived before a silence. The read in progress
  // fills the buffer after `held`, which the write leaves alone; an error of the write is
  // raised once the read is back.
  std::exception_ptr failedWhileWaiting;
  const auto writeWhileWaiting = [&] {
    if (failedWhileWaiting) return;
    try {
      writeHeld();
    } catch (...) {
      failedWhileWaiting = std::current_exception();
    }
  };
  // The hook it stands in for (the window's events, the terminal's Ctrl-C) runs on inside it.
  const std::function<void()> outerHook = Platform::SetInternetWaitHook(nullptr);
  Platform::SetInternetWaitHook(outerHook);
  std::optional<Platform::InternetWaitHookOwner> whileWaiting;
  if (request.WritesWhenWaiting) {
    whileWaiting.emplace([&] {
      writeWhileWaiting();
      if (outerHook) outerHook();
    });
  }
  BodyEnd end;
  modInternetFile::TransferDisplay display;
  std::optional<std::int64_t> total;  // known once the body has not arrived whole in one read
  for (bool firstRead = true;; firstRead = false) {
    std::int32_t got = 0;
    // The first read's result counts as every other's: one that fails ends the body.
    const bool read = Platform::InternetReadFile(state.hHttp.Get(), content.data() + held, kTransferBlock, got);
    if (failedWhileWaiting) std::rethrow_exception(failedWhileWaiting);
    if (firstRead) view.Step(modInternetFile::TransferStep::Receiving);
    if (!read) {
      end.readFailed = true;
      break;
    }
    held += static_cast<std::size_t>(got);
    state.dblDone += got;
    if (firstRead) continue;
    if (got == 0) break;
    if (held > request.Hold) {
      writeHeld();
      held = written = 0;
    }
    if (!total) total = RequireTotal(answer.total, answer.totalText);
    FormatProgress(state.dblDone, static_cast<double>(*total), state.lngSpeed, decimalPoint, display);
    view.Progress(display);
    view.Events();
  }
  // The cancel operation closes the handles; a read that failed on its own did not.
  end.cancelled = state.hHttp.Get() == 0;
  // A server that went silent is told apart from one that ended the connection: the user
  // may try again later, or look at the network.
  if (end.readFailed && !end.cancelled) end.stalledFor = Platform::InternetStalledFor(state.hHttp.Get());
  state.CloseHandles();
  writeHeld();
  return end;
}

std::string Silence(long seconds) { return "the server sent no data for " + std::to_string(seconds) + " s"; }

}  // namespace

std::string IncompleteText(std::int64_t done, const std::optional<std::int64_t>& total, long stalledFor,
                           const std::string& path) {
  return "the download is incomplete: " + std::to_string(done) + " of " +
         (total ? std::to_string(*total) : std::string("an unknown number of")) +
         (stalledFor > 0 ? " bytes arrived, then " + Silence(stalledFor) : " bytes arrived before the connection ended") +
         "; '" + path + "' keeps what arrived";
}

TryEnd TryTransfer(const modInternetFile::WorkflowView& view, TransferState& state, const std::string& mp3Address,
                   const TryRequest& request, const ChunkWriter& write, char decimalPoint) {
  TryEnd result;
  if (!Connect(view, state, mp3Address, request, result.connectionFailure)) {
    result.kind = Kind::NoConnection;
    return result;
  }
  view.Step(modInternetFile::TransferStep::Connected);
  view.Status("Getting MP3 size...");
  const Platform::HINTERNET hHttp = state.hHttp.Get();
  const std::string code = modInternetFile::GetStatusCode(hHttp);
  // A busy server is asked again after the wait it names, when a part is being continued.
  const bool continuing = request.Quiet || request.Offset > 0;
  if (continuing && (code == "429" || (code.size() == 3 && code[0] == '5'))) {
    result.kind = Kind::Refused;
    result.refused = StatusAnswer(hHttp, code);
    result.retryAfter = ParseRetryAfter(RawHeader(hHttp, Platform::HTTP_QUERY_RETRY_AFTER));
    state.CloseHandles();
    return result;
  }
  const Answer answer = ReadAnswer(hHttp, request);
  if (answer.verdict == ContinueVerdict::StartOver) {
    state.CloseHandles();
    result.kind = Kind::StartOver;
    return result;
  }
  RejectErrorStatus(hHttp);
  const bool rest = answer.verdict == ContinueVerdict::Rest;
  result.total = answer.total;
  if (answer.total) state.lngTotal = *answer.total;
  if (!rest) result.validator = ResponseValidator(hHttp);
  // A continued part counts what it held: the progress shows the share of the whole song.
  state.dblDone = rest ? static_cast<double>(request.Offset) : 0;
  const double startedAt = state.dblDone;
  view.Status("Downloading MP3...");
  const BodyEnd end = ReceiveBody(view, state, answer, request, write, rest ? nullptr : &result.validator, decimalPoint);

  const auto done = static_cast<std::int64_t>(state.dblDone);
  // No byte of the song arrived: there is nothing to save, so no file is made, and a file
  // the user had under this name stays as it was.
  if (state.dblDone == startedAt) {
    if (end.cancelled) {
      result.kind = Kind::Cancelled;
      return result;
    }
    if (continuing) {
      result.kind = Kind::Broken;
      result.stalledFor = end.stalledFor;
      return result;
    }
    if (end.stalledFor > 0) throw DownloadError(Silence(end.stalledFor) + "; nothing of the song arrived");
    throw DownloadError("the server sent no data for the song");
  }
  if (!end.cancelled && (end.readFailed || (result.total && done < *result.total))) {
    result.kind = Kind::Broken;
    result.stalledFor = end.stalledFor;
    return result;
  }
  view.Status("Done!");
  view.Step(modInternetFile::TransferStep::Finished);
  result.kind = end.cancelled && (!result.total || done < *result.total) ? Kind::Cut : Kind::Whole;
  return result;
}

}  // namespace modMain
