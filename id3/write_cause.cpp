#include "id3/write_cause.h"

#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace mdlID3 {

namespace {

class WriteCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "mdlID3"; }
  std::string message(int value) const override {
    switch (static_cast<WriteError>(value)) {
      case WriteError::SongReplaced: return "the song was replaced or moved meanwhile";
      case WriteError::FrameNotCarried: return "a frame of the old tag cannot be carried into the new one";
      case WriteError::TagTooLarge: return "the tag would be too large";
      case WriteError::NotARegularFile: return "not a regular file";
      case WriteError::FileShrank: return "the file ended before the bytes it was read for";
      case WriteError::OwnedByAnotherUser: return "the song belongs to another user";
      case WriteError::Failed: return "the write failed";
    }
    return "unknown tag library error";
  }
};

// What one operation's failures were.
struct Causes {
  std::error_code own;   // the library's own, first noted
  std::error_code last;  // the last call that failed

  // `cleanup`: a call that also puts things back after a failure (removing the new file,
  // the read-only mark given back), whose own failure must not hide the first one.
  void Call(const std::error_code& error, bool cleanup) {
    // A signal's interruption is retried, never a cause.
    if (error && error != std::errc::interrupted && !(cleanup && last)) last = error;
  }
};

// The call `f` of the table, recording what it reports: a std::error_code it returns, or
// for the calls that return a count (-1 on failure), the error they fill in.
template <class R, class... A>
void Record(std::function<R(A...)>& f, const std::shared_ptr<Causes>& causes, bool cleanup = false) {
  if (!f) return;
  f = [inner = std::move(f), causes, cleanup](A... args) -> R {
    if constexpr (std::is_same_v<R, std::error_code>) {
      R result = inner(args...);
      causes->Call(result, cleanup);
      return result;
    } else {
      R result = inner(args...);
      if (result < 0) causes->Call(std::get<sizeof...(A) - 1>(std::forward_as_tuple(args...)), cleanup);
      return result;
    }
  };
}

}  // namespace

const std::error_category& WriteCategory() {
  static const WriteCategoryImpl category;
  return category;
}

std::error_code make_error_code(WriteError error) { return {static_cast<int>(error), WriteCategory()}; }

void NoteCause(const FileSystem& fs, const std::error_code& cause) {
  if (fs.noteCause) fs.noteCause(cause);
}

bool WithCause(const FileSystem& fs, std::error_code& error, const std::function<bool(const FileSystem&)>& write) {
  auto causes = std::make_shared<Causes>();
  FileSystem recording = fs;
  const auto record = [&causes](auto&... calls) { (Record(calls, causes), ...); };
  record(recording.open, recording.read, recording.write, recording.truncate, recording.allocate, recording.link,
         recording.rename, recording.flushData, recording.flush, recording.close, recording.status,
         recording.statusAt, recording.changeOwner, recording.endNonBlocking, recording.resolve,
         recording.volumeStatus, recording.listAttributes, recording.getAttribute, recording.setAttribute);
  Record(recording.unlink, causes, true);
  Record(recording.changeMode, causes, true);
  recording.noteCause = [causes, outer = fs.noteCause](const std::error_code& cause) {
    if (!causes->own) causes->own = cause;
    if (outer) outer(cause);
  };
  bool written;
  try {
    written = write(recording);
  } catch (const std::bad_alloc&) {
    written = false;
    causes->own = std::make_error_code(std::errc::not_enough_memory);
  }
  if (written)
    error.clear();
  else
    error = causes->own ? causes->own : causes->last ? causes->last : make_error_code(WriteError::Failed);
  return written;
}

}  // namespace mdlID3
