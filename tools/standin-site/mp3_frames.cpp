// MPEG-1 Layer III frames made by hand, so the site's MP3s are real streams without any
// tag or audio library behind them.
#include "tools/standin-site/standin_site.h"

#include <algorithm>

namespace StandinSite {
namespace {

constexpr std::int64_t kBitrate = 128000;
constexpr std::int64_t kSampleRate = 44100;
constexpr std::int64_t kSamplesPerFrame = 1152;
// Side information of an MPEG-1 frame with two channels.
constexpr std::size_t kSideInfoBytes = 32;

// The padded frames fall where the running total of the exact size (417.96 bytes) crosses
// a whole byte, so the stream averages the nominal bit rate.
std::int64_t BytesBefore(std::int64_t frame) {
  return frame * (kSamplesPerFrame / 8) * kBitrate / kSampleRate;
}

void PutBigEndian32(std::string& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<char>((value >> 24) & 0xFF);
  out[at + 1] = static_cast<char>((value >> 16) & 0xFF);
  out[at + 2] = static_cast<char>((value >> 8) & 0xFF);
  out[at + 3] = static_cast<char>(value & 0xFF);
}

std::string Frame(std::int32_t index) {
  const std::int32_t size = Mp3FrameSize(index);
  const bool padded = size == 418;
  std::string frame(static_cast<std::size_t>(size), '\0');
  frame[0] = static_cast<char>(0xFF);
  frame[1] = static_cast<char>(0xFB);                  // MPEG-1, Layer III, no CRC
  frame[2] = static_cast<char>(padded ? 0x92 : 0x90);  // 128 kbit/s, 44.1 kHz, padding bit
  frame[3] = static_cast<char>(0x44);                  // joint stereo, original
  return frame;
}

}  // namespace

std::int32_t Mp3FrameSize(std::int32_t index) {
  return static_cast<std::int32_t>(BytesBefore(index + 1) - BytesBefore(index));
}

std::string BuildMp3Body(std::int32_t frames) {
  frames = std::max<std::int32_t>(frames, 0);
  std::string body;
  body.reserve(static_cast<std::size_t>(BytesBefore(frames + 1)));
  for (std::int32_t i = 0; i <= frames; ++i) body += Frame(i);

  // The Xing header sits where the first frame's audio data would begin.
  const std::size_t xing = 4 + kSideInfoBytes;
  body.replace(xing, 4, "Xing");
  PutBigEndian32(body, xing + 4, 0x3);  // frame count and byte count present
  PutBigEndian32(body, xing + 8, static_cast<std::uint32_t>(frames));
  PutBigEndian32(body, xing + 12, static_cast<std::uint32_t>(body.size()));
  return body;
}

}  // namespace StandinSite
