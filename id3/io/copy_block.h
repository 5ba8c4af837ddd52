#pragma once
// Internal to the tag library: the memory through which a new file's bytes are copied.
#include <cstdint>
#include <memory>
#include <span>

namespace mdlID3 {

// The block a new file's bytes are copied through: the caller's memory when all `bytes` fit
// in it, else one of the library's own, of 256 KiB or of `bytes` when fewer (a small song
// costs no large block), whatever the song's size.
class CopyBlock {
 public:
  explicit CopyBlock(std::int64_t bytes, std::uint8_t* buffer = nullptr, std::int32_t bufferSize = 0);
  std::span<std::uint8_t> Get() const { return block_; }

 private:
  std::unique_ptr<std::uint8_t[]> own_;
  std::span<std::uint8_t> block_;
};

}  // namespace mdlID3
