/*
 * Serves reads of a file from one buffer: Get answers from the bytes already held when it can, and
 * otherwise rereads the buffer from the asked position, reading ahead up to minRead_ bytes but not
 * past the file's size.
 */
#include "id3/file_window.h"

#include <algorithm>

namespace mdlID3 {

std::span<std::uint8_t> FileWindow::Held(std::int64_t position, std::size_t n) {
  if (position < start_ || held_ == 0) return {};
  const std::int64_t end = start_ + static_cast<std::int64_t>(held_);
  const auto want = static_cast<std::int64_t>(n);
  // A request running past the held bytes is served short only when the last read reached the end
  // of the file. Otherwise the caller gets nothing and Get reads again.
  if (position + want > end && !(toEnd_ && position <= end)) return {};
  const auto offset = static_cast<std::size_t>(position - start_);
  const std::size_t count = std::min<std::size_t>(n, held_ - offset);
  return {buffer_.get() + offset, count};
}

std::span<std::uint8_t> FileWindow::Get(std::int64_t position, std::size_t n) {
  if (position < 0 || n == 0) return {};
  const auto held = Held(position, n);
  if (held.data() != nullptr) return held;
  // Reading ahead stops at the end of the file: asking for more would cost another call
  // only to learn that there is nothing.
  std::size_t ahead = minRead_;
  if (const std::int64_t size = file_.Size(); size >= 0)
    ahead = static_cast<std::size_t>(std::clamp<std::int64_t>(size - position, 0, static_cast<std::int64_t>(minRead_)));
  const std::size_t want = std::max(n, ahead);
  if (capacity_ < want) {
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    capacity_ = want;
  }
  const std::int64_t got = file_.ReadSomeAt(position, buffer_.get(), want);
  start_ = position;
  held_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  // A short read marks the end of the file, so later requests past the held bytes return short
  // without another call.
  toEnd_ = got >= 0 && held_ < want;
  return {buffer_.get(), std::min(n, held_)};
}

}  // namespace mdlID3
