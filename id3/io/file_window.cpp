#include "id3/io/file_window.h"

#include <algorithm>
#include <cstring>

namespace mdlID3 {

std::span<std::uint8_t> FileWindow::Held(std::int64_t position, std::size_t n) {
  if (position < start_ || held_ == 0) return {};
  const std::int64_t end = start_ + static_cast<std::int64_t>(held_);
  const auto want = static_cast<std::int64_t>(n);
  if (position + want > end && !(toEnd_ && position <= end)) return {};
  const auto offset = static_cast<std::size_t>(position - start_);
  const std::size_t count = std::min<std::size_t>(n, held_ - offset);
  return {buffer_ + offset, count};
}

std::span<std::uint8_t> FileWindow::HeldFrom(std::int64_t position) {
  if (position < start_ || position >= start_ + static_cast<std::int64_t>(held_)) return {};
  const auto offset = static_cast<std::size_t>(position - start_);
  return {buffer_ + offset, held_ - offset};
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
  // The front of what is asked for may be the window's tail (the frame search starts where
  // the tag that the first block held ends): those bytes are kept and only the rest is read,
  // so that no byte is brought from the file twice.
  const std::int64_t end = start_ + static_cast<std::int64_t>(held_);
  const std::size_t kept = position >= start_ && position < end ? static_cast<std::size_t>(end - position) : 0;
  const std::size_t from = kept > 0 ? static_cast<std::size_t>(position - start_) : 0;
  if (capacity_ < want) {
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    if (kept > 0) std::memcpy(larger.get(), buffer_ + from, kept);
    onHeap_ = std::move(larger);
    buffer_ = onHeap_.get();
    capacity_ = want;
  } else if (kept > 0) {
    std::memmove(buffer_, buffer_ + from, kept);
  }
  const std::int64_t got = file_.ReadSomeAt(position + static_cast<std::int64_t>(kept), buffer_ + kept, want - kept);
  start_ = position;
  held_ = got >= 0 ? kept + static_cast<std::size_t>(got) : 0;
  toEnd_ = got >= 0 && held_ < want;
  return {buffer_, std::min(n, held_)};
}

}  // namespace mdlID3
