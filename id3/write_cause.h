#pragma once
// Internal to the tag library: why a write failed. A write runs on a copy of its file
// system that records each call's failure; the operation itself notes the causes that are
// its own (NoteCause). The cause given is the library's own when one was noted, else the
// last failure of a call, else WriteError::Failed. A failure the operation recovered from
// (an unnamed file not supported, an owner it may not set) comes before the failure that
// ended it, so it is never the one given.
#include <functional>
#include <system_error>

#include "id3/io/file_system.h"

namespace mdlID3 {

// Notes `cause` as the reason the operation on `fs` fails; nothing when `fs` records none.
void NoteCause(const FileSystem& fs, const std::error_code& cause);

// Runs `write` on a table that is `fs` and records the cause of a failure into `error`
// (cleared when `write` returns true).
bool WithCause(const FileSystem& fs, std::error_code& error, const std::function<bool(const FileSystem&)>& write);

}  // namespace mdlID3
