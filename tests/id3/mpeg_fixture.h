#pragma once
// Byte fixtures of MPEG audio: frame headers, whole frames and the Xing / Info / VBRI
// headers that sit in a first frame. Shared by the tag library's tests, fuzz seeds and
// benchmarks.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mpegfixture {

using Bytes = std::vector<std::uint8_t>;

// The fields of a frame header, as codes. The defaults give FF FB 90 64: MPEG-1 layer 3,
// no CRC, 128 kbit/s, 44100 Hz, joint stereo, original.
struct Header {
  int version = 3;       // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  int layer = 1;         // 1: layer 3, 2: layer 2, 3: layer 1, 0: reserved
  bool crc = false;      // protection bit 0: a CRC follows the header
  int bitrateIndex = 9;  // 0: free format, 15: invalid
  int frequency = 0;     // 0, 1, 2: 44100, 48000, 32000 (halved / quartered); 3: reserved
  bool padding = false;
  int mode = 1;          // 0: stereo, 1: joint stereo, 2: dual channel, 3: mono
  int modeExtension = 2;
  bool copyright = false;
  bool original = true;
  int emphasis = 0;
};

inline std::array<std::uint8_t, 4> HeaderBytes(const Header& h) {
  return {0xFF,
          static_cast<std::uint8_t>(0xE0 | (h.version << 3) | (h.layer << 1) | (h.crc ? 0 : 1)),
          static_cast<std::uint8_t>((h.bitrateIndex << 4) | (h.frequency << 2) | (h.padding ? 2 : 0)),
          static_cast<std::uint8_t>((h.mode << 6) | (h.modeExtension << 4) | (h.copyright ? 8 : 0) |
                                    (h.original ? 4 : 0) | h.emphasis)};
}

inline Bytes BE32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A Xing or Info header: signature, three zero bytes, the flags byte, then the counts.
inline Bytes XingHeader(const std::string& signature, std::uint8_t flags, std::uint32_t frames,
                        std::uint32_t bytes) {
  Bytes out(signature.begin(), signature.end());
  out.insert(out.end(), {0, 0, 0, flags});
  return Cat(Cat(out, BE32(frames)), BE32(bytes));
}

// A VBRI header: signature, version, delay and quality, then the byte and frame counts.
inline Bytes VbriHeader(std::uint32_t bytes, std::uint32_t frames) {
  Bytes out = {'V', 'B', 'R', 'I', 0, 1, 0x0F, 0xA0, 0, 75};
  return Cat(Cat(out, BE32(bytes)), BE32(frames));
}

// Offset of the Xing header from the frame start: after the side information.
inline std::size_t XingOffset(const Header& h) {
  const bool mono = h.mode == 3;
  return 4 + (h.version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}
inline constexpr std::size_t kVbriOffset = 36;

inline int SampleRate(const Header& h) {
  static const int base[] = {44100, 48000, 32000, 0};
  const int divisor = h.version == 3 ? 1 : h.version == 2 ? 2 : 4;
  return base[h.frequency] / divisor;
}

inline int BitrateKbps(const Header& h) {
  static const int v1[3][16] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
  static const int v2[2][16] = {
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  const int layer = 4 - h.layer;  // 1..3
  return h.version == 3 ? v1[layer - 1][h.bitrateIndex] : v2[layer == 1 ? 0 : 1][h.bitrateIndex];
}

// The length in bytes of one frame with this header (valid bit rate and frequency only).
inline std::size_t FrameLength(const Header& h) {
  const int layer = 4 - h.layer;
  const long bps = BitrateKbps(h) * 1000L;
  const int rate = SampleRate(h);
  if (layer == 1) return static_cast<std::size_t>((12 * bps / rate + (h.padding ? 1 : 0)) * 4);
  const long coefficient = (layer == 3 && h.version != 3) ? 72 : 144;
  return static_cast<std::size_t>(coefficient * bps / rate + (h.padding ? 1 : 0));
}

// One frame: the header, then silence; `inside` is copied at `offset` from the frame start.
inline Bytes Frame(const Header& h, const Bytes& inside = {}, std::size_t offset = 0) {
  const auto hb = HeaderBytes(h);
  Bytes out(std::max(FrameLength(h), offset + inside.size()), 0);
  std::copy(hb.begin(), hb.end(), out.begin());
  std::copy(inside.begin(), inside.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  return out;
}

// A stream of `count` frames whose first frame carries a Xing header with the true counts.
inline Bytes XingStream(const Header& h, std::uint32_t count) {
  const std::size_t length = FrameLength(h);
  const Bytes xing = XingHeader("Xing", 0x03, count, static_cast<std::uint32_t>(length * count));
  Bytes out = Frame(h, xing, XingOffset(h));
  const Bytes plain = Frame(h);
  out.reserve(length * count);
  for (std::uint32_t i = 1; i < count; ++i) out.insert(out.end(), plain.begin(), plain.end());
  return out;
}

// An ID3v2 tag header with the given major version, flags and four size bytes.
inline Bytes Id3v2Header(std::uint8_t major, std::uint8_t flags, const Bytes& sizeBytes) {
  return Cat(Bytes{'I', 'D', '3', major, 0, flags}, sizeBytes);
}

}  // namespace mpegfixture
