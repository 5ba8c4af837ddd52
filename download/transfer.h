#pragma once
// The MP3 transfer: opens the song's address, reads it in blocks, writes it to the chosen
// file in chunks, and shows its progress after every block.
#include <cstdint>
#include <string>
#include <string_view>

#include "download/part_file.h"
#include "download/transfer_state.h"
#include "net/workflow_view.h"

namespace modMain {

// Reads are this large.
inline constexpr std::int32_t kTransferBlock = 2048;
// Received bytes are held until more than this many have gathered, then written.
inline constexpr std::size_t kChunkThreshold = 500000;

// Writes `text` exactly to the file `name` + ".mp3" (relative to the current folder):
// creating or emptying it when `first`, appending otherwise. Throws DownloadError when the
// file cannot be opened or written.
void SaveChunk(const std::string& name, std::string_view text, bool first);

enum class TransferEnd {
  Saved,         // the file holds what arrived (all of it, or up to a Cancel)
  NoConnection,  // nothing could be opened; the user has been told, unless the window was
                 // closed meanwhile; no file was touched
  Cancelled,     // cancelled before the first byte arrived: no file was touched, nothing told
};

// Runs one transfer of `mp3Address` into `fileName` + ".mp3". `state` must have been
// prepared (TransferState::Prepare); its handles are held while the transfer runs, and the
// cancel operation may close them from an event the transfer lets run: the transfer then
// keeps what arrived and ends as Saved (as Cancelled when nothing had arrived).
// `decimalPoint` is the user's decimal separator. Throws DownloadError when the server
// answers with an error status or without a usable size, when no byte of the song arrives
// (no file is then made or replaced), when the file cannot be written, and when the
// connection ends (or the server goes silent for the stall limit, which the message names)
// before the whole song arrived without a Cancel (the file then keeps every byte that
// arrived). A write that fails throws WriteError.
TransferEnd RunTransfer(const modInternetFile::WorkflowView& view, TransferState& state,
                        const std::string& mp3Address, const std::string& fileName,
                        char decimalPoint);

// How a transfer into a part ended.
enum class PartEnd {
  Whole,         // the part holds the whole song
  Cut,           // the cancel operation ended it after bytes arrived: the part holds them
  NoConnection,  // as TransferEnd::NoConnection; the part was not touched
  Cancelled,     // as TransferEnd::Cancelled; the part was not touched
};

// A part to continue: the bytes it holds and the validator of the version they came from.
struct PartResume {
  std::int64_t Offset = 0;  // 0: start from the song's first byte
  std::string Validator;    // sent as If-Range; required when Offset > 0
};

// What a part's transfer holds in memory at most before it writes: a write for each block
// costs more than the transfer itself, and a read that waits writes what it holds anyway.
inline constexpr std::size_t kPartWriteBytes = 65536;

// The tries a broken download is continued with, by default, and the longest pause before one.
inline constexpr std::int32_t kDefaultRetries = 5;
inline constexpr std::int32_t kLongestPause = 60;

// Runs one transfer of `mp3Address` into `part`, writing what arrived whenever
// kPartWriteBytes have gathered or a read has to wait for more, as RunTransfer does otherwise; the part is emptied and marked with the answer's validator
// before the first byte of a new version is written. With `resume` it asks for the rest of
// the song only ("Range: bytes=N-" with "If-Range"), and appends it when the answer is that
// rest of the same version; an answer with the whole song (200: the song changed, or the
// server takes no ranges) starts the part anew, and a 416 or a piece that is not exactly the
// rest starts over with a plain request, so the part never splices two versions.
// A connection that ends, or a server that goes silent, after the song began is continued
// the same way up to `retries` times, each after a pause the view waits (1, 2, 4, 8, 16 s
// and on; a busy server's 5xx or 429 answer waits the Retry-After it names, at most
// kLongestPause), and the status line says so; a part without a validator is started over
// once instead. A pause the user cancels ends as a Cancel. Throws as RunTransfer does; a
// write that fails throws WriteError.
PartEnd RunPartTransfer(const modInternetFile::WorkflowView& view, TransferState& state,
                        const std::string& mp3Address, SongPart& part, char decimalPoint, PartResume resume = {},
                        std::int32_t retries = kDefaultRetries);

}  // namespace modMain
