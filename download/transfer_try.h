#pragma once
// One request of a transfer: connecting, reading what the answer says about the bytes it
// brings, and receiving its body block by block. How the try ended is its result: the
// transfer (transfer.cpp) decides what follows, a new try or the end.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "download/transfer_state.h"
#include "net/workflow_view.h"

namespace modMain {

// Writes a chunk of the song. `newVersion`, with the first chunk of a song sent from its
// start: the file starts anew, for the version this validator names (empty: unnamed).
using ChunkWriter = std::function<void(std::string_view text, const std::string* newVersion)>;

// What a try asks for: the whole song (Offset 0), or the rest of a part of Offset bytes of
// the version Validator names.
struct TryRequest {
  std::int64_t Offset = 0;
  std::string Validator;
  // Bytes held in memory before a write; 0: each block is written as it arrives.
  std::size_t Hold = 0;
  // What is held is also written whenever a read has to wait for the network: the file
  // then holds every byte that arrived, within one wait slice (kWaitSliceMs).
  bool WritesWhenWaiting = false;
  // A connection that cannot be opened is a failed try, not said to the user yet.
  bool Quiet = false;
};

struct TryEnd {
  enum class Kind {
    Whole,         // the body arrived whole (or as much as a body of unknown size sent)
    Cut,           // the cancel operation ended it after bytes arrived
    NoConnection,  // nothing could be opened; said to the user unless Quiet or closing
    Cancelled,     // the cancel operation ended it before the first byte
    StartOver,     // the answer cannot continue the part: ask for the whole song
    Broken,        // the connection ended, or the server went silent, before the end
    Refused,       // a continuing request was answered 5xx or 429: the server is busy
  };
  Kind kind = Kind::Whole;
  // The song's whole size, when the answer gave it.
  std::optional<std::int64_t> total;
  // The answer's validator (Whole: the one of the version now written from its start).
  std::string validator;
  // Broken: the seconds the server was silent (0: the connection ended); Refused: the
  // answer as said ("503 Service Unavailable") and the wait it asked for, if any.
  long stalledFor = 0;
  std::string refused;
  std::optional<std::int32_t> retryAfter;
  // NoConnection while Quiet: the cause, as said.
  std::string connectionFailure;
};

// Makes one try of `mp3Address`. `state.dblDone` counts the bytes of the whole song
// (a continued part's included) and the view is told the progress after each block. Throws
// DownloadError for what no new try mends (an error page, a size that cannot be measured,
// no data at all), and what `write` throws.
TryEnd TryTransfer(const modInternetFile::WorkflowView& view, TransferState& state, const std::string& mp3Address,
                   const TryRequest& request, const ChunkWriter& write, char decimalPoint);

// "the download is incomplete: D of T bytes arrived ..." for a broken try, naming `path`.
std::string IncompleteText(std::int64_t done, const std::optional<std::int64_t>& total, long stalledFor,
                           const std::string& path);

}  // namespace modMain
