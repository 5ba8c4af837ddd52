#include "id3/io/copy_block.h"

#include <algorithm>

namespace mdlID3 {

namespace {

constexpr std::int64_t kCopyBlock = 256 * 1024;

}  // namespace

CopyBlock::CopyBlock(std::int64_t bytes, std::uint8_t* buffer, std::int32_t bufferSize) {
  if (buffer != nullptr && bufferSize > 0 && bufferSize >= bytes) {
    block_ = {buffer, static_cast<std::size_t>(bufferSize)};
    return;
  }
  const auto size = static_cast<std::size_t>(std::clamp<std::int64_t>(bytes, 1, kCopyBlock));
  // Not zeroed: only bytes read into it are written out.
  own_.reset(new std::uint8_t[size]);
  block_ = {own_.get(), size};
}

}  // namespace mdlID3
