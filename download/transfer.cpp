#include "download/transfer.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "download/download_error.h"
#include "download/transfer_try.h"
#include "net/internet_file.h"
#include "platform/text_file.h"

namespace modMain {
namespace {

using Kind = TryEnd::Kind;

std::string OutputPath(const std::string& name) {
  return modInternetFile::FixPath(name + ".mp3");
}

// What a broken try was, for the status line: "the connection ended at 41 %".
std::string BreakText(const TryEnd& end, std::int64_t done) {
  std::string where = end.total && *end.total > 0 ? "at " + std::to_string(done * 100 / *end.total) + " %"
                                                  : "after " + std::to_string(done) + " bytes";
  if (end.kind == Kind::Refused) return "the server answered " + end.refused + " " + where;
  if (end.kind == Kind::NoConnection) return "the connection failed " + where;
  if (end.stalledFor > 0) return "the server sent no data for " + std::to_string(end.stalledFor) + " s " + where;
  return "the connection ended " + where;
}

// The pause before try `n` (1-based): 1, 2, 4, 8, 16 s and on, or what a busy server asked.
std::int32_t PauseBefore(std::int32_t n, const TryEnd& end) {
  if (end.retryAfter) return std::min(*end.retryAfter, kLongestPause);
  return n >= 7 ? kLongestPause : std::min<std::int32_t>(1 << (n - 1), kLongestPause);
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
  const auto write = [&fileName](std::string_view text, const std::string* newVersion) {
    SaveChunk(fileName, text, newVersion != nullptr);
  };
  TryRequest request;
  request.Hold = kChunkThreshold;
  const TryEnd end = TryTransfer(view, state, mp3Address, request, write, decimalPoint);
  switch (end.kind) {
    case Kind::NoConnection: return TransferEnd::NoConnection;
    case Kind::Cancelled: return TransferEnd::Cancelled;
    case Kind::Broken:
      throw DownloadError(IncompleteText(static_cast<std::int64_t>(state.dblDone), end.total, end.stalledFor,
                                         OutputPath(fileName)));
    case Kind::Whole:
    case Kind::Cut:
    case Kind::StartOver:  // asked for no range: never
    case Kind::Refused:    // continued nothing: never
      break;
  }
  return TransferEnd::Saved;
}

PartEnd RunPartTransfer(const modInternetFile::WorkflowView& view, TransferState& state,
                        const std::string& mp3Address, SongPart& part, char decimalPoint, PartResume resume,
                        std::int32_t retries) {
  const auto write = [&part](std::string_view text, const std::string* newVersion) {
    if (newVersion != nullptr) part.StartOver(*newVersion);
    part.Append(text.data(), text.size());
  };
  TryRequest request;
  request.Offset = resume.Offset;
  request.Validator = resume.Validator;
  // Written in pieces of this size while the song flows, and whenever it pauses.
  request.Hold = kPartWriteBytes;
  request.WritesWhenWaiting = true;
  // A part that cannot be continued by the validator it keeps starts over once, not more.
  bool startedOver = false;
  std::optional<std::int64_t> total;
  for (std::int32_t tried = 0;;) {
    TryEnd end = TryTransfer(view, state, mp3Address, request, write, decimalPoint);
    if (end.kind == Kind::StartOver) {
      request.Offset = 0;
      request.Validator.clear();
      end = TryTransfer(view, state, mp3Address, request, write, decimalPoint);
    }
    if (end.total) total = end.total;
    switch (end.kind) {
      case Kind::Whole: return PartEnd::Whole;
      case Kind::Cut: return PartEnd::Cut;
      case Kind::Cancelled:
        // A cancel while a part is continued keeps what the part holds.
        return part.Size() > 0 && request.Quiet ? PartEnd::Cut : PartEnd::Cancelled;
      case Kind::NoConnection:
        if (!request.Quiet) return PartEnd::NoConnection;
        break;
      case Kind::StartOver:  // twice: the whole song was asked for and refused as a piece
      case Kind::Broken:
      case Kind::Refused:
        break;
    }
    if (!end.total) end.total = total;
    const std::int64_t done = part.Size();
    const std::string validator = part.Validator();
    if (tried >= retries || (validator.empty() && startedOver) || end.kind == Kind::StartOver) {
      std::string text = IncompleteText(done, total, end.kind == Kind::Broken ? end.stalledFor : 0, part.Path());
      if (end.kind == Kind::Refused || end.kind == Kind::NoConnection) {
        const std::string cause = end.connectionFailure.empty() ? "" : " (" + end.connectionFailure + ")";
        text = BreakText(end, done) + cause + "; '" + part.Path() + "' keeps what arrived";
      }
      if (tried > 0) text += " (continued " + std::to_string(tried) + (tried == 1 ? " time" : " times") + " in vain)";
      throw DownloadError(text);
    }
    ++tried;
    const std::int32_t pause = PauseBefore(tried, end);
    view.Status(BreakText(end, done) + ": " + (validator.empty() ? "starting over" : "continuing") + " in " +
                std::to_string(pause) + " s, try " + std::to_string(tried) + " of " + std::to_string(retries));
    // Cancel (Ctrl-C) during the pause: the part keeps what arrived.
    if (!view.Pause(pause)) return part.Size() > 0 ? PartEnd::Cut : PartEnd::Cancelled;
    const std::int64_t known = state.lngTotal;
    state.Prepare();
    state.lngTotal = known;
    startedOver = startedOver || validator.empty();
    request.Offset = validator.empty() ? 0 : done;
    request.Validator = validator;
    request.Quiet = true;
  }
}

}  // namespace modMain
