#include "id3/file_window.h"

#include <algorithm>

namespace mdlID3 {

std::span<std::uint8_t> FileWindow::Held(std::int64_t position, std::size_t n) {
  if (position < start_ || held_ == 0) return {};
  const std::int64_t end = start_ + static_cast<std::int64_t>(held_);
  const auto want = static_cast<std::int64_t>(n);
  if (position + want > end && !(toEnd_ && position <= end)) return {};
  const auto offset = static_cast<std::size_t>(position - start_);
  const std::size_t count = std::min<std::size_t>(n, held_ - offset);
  if (count == 0) return {buffer_.data(), 0};
  return {buffer_.data() + offset, count};
}

std::span<std::uint8_t> FileWindow::Get(std::int64_t position, std::size_t n) {
  if (position < 0 || n == 0) return {};
  const auto held = Held(position, n);
  if (held.data() != nullptr) return held;
  const std::size_t want = std::max(n, minRead_);
  if (buffer_.size() < want) buffer_.resize(want);
  const std::int64_t got = file_.ReadSomeAt(position, buffer_.data(), want);
  start_ = position;
  held_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  toEnd_ = got >= 0 && held_ < want;
  return {buffer_.data(), std::min(n, held_)};
}

}  // namespace mdlID3
