#pragma once
// Internal to the tag library: a read-through window over a file. On this library's paths
// a system call costs far more than the bytes it brings (a read of 4 KB costs about what
// a read of 16 bytes does), so one read brings a block, and the small reads that follow
// it (a frame header, a Xing header, the next tag's signature) come from memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "id3/io/tag_file.h"

namespace mdlID3 {

class FileWindow {
 public:
  // Windows up to this size need no allocation: the reads of a usual song (kFileReadBlock,
  // a first block of the frame search with the three bytes behind it) allocate nothing,
  // which a scan of many songs notices.
  static constexpr std::size_t kInPlace = 4 * 1024 + 3;

  // Reads of fewer than minRead bytes read minRead bytes, for what follows.
  FileWindow(TagFile& file, std::size_t minRead) : file_(file), minRead_(minRead) {}
  FileWindow(const FileWindow&) = delete;  // its buffer may be its own array
  FileWindow& operator=(const FileWindow&) = delete;

  // The bytes of [position, position + n) that the file holds: all n, or fewer where the
  // file ends (none past its end, at a negative position or after a read error). Served
  // from the window when it holds them; otherwise one read becomes the new window from
  // `position` on, which keeps the bytes of the old one that it starts with and reads only
  // those behind them. The bytes may be changed in place; they stay valid until the next
  // call.
  std::span<std::uint8_t> Get(std::int64_t position, std::size_t n);
  // The same bytes when the window holds them already, else an empty span; never reads.
  std::span<std::uint8_t> Held(std::int64_t position, std::size_t n);
  // Every byte the window holds from `position` on, none when it does not hold `position`;
  // never reads.
  std::span<std::uint8_t> HeldFrom(std::int64_t position);

 private:
  TagFile& file_;
  std::size_t minRead_;
  // A window up to kInPlace bytes lives in the object, a larger one on the heap; neither is
  // zeroed: only the bytes read are looked at.
  std::uint8_t inPlace_[kInPlace];
  std::unique_ptr<std::uint8_t[]> onHeap_;
  std::uint8_t* buffer_ = inPlace_;
  std::size_t capacity_ = kInPlace;
  std::int64_t start_ = 0;
  std::size_t held_ = 0;
  bool toEnd_ = false;  // the window's read stopped at the end of the file
};

}  // namespace mdlID3
