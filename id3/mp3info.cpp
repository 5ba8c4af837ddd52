// The audio properties of an MP3 file: the first MPEG audio frame after any ID3v2 tag at
// the start, its Xing, Info or VBRI header, and the ID3 tags the file carries.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "id3/file_reads.h"
#include "id3/io/file_system.h"
#include "id3/id3.h"
#include "id3/mpeg_header.h"
#include "id3/io/tag_file.h"

namespace mdlID3 {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Bit rates in kbit/s by bit-rate index 1..14 (index 0 is free format, 15 is invalid).
// MPEG-1 (ISO/IEC 11172-3) per layer, and the lower sampling frequencies of MPEG-2
// (ISO/IEC 13818-3), whose values MPEG-2.5 uses too.
constexpr std::array<std::array<std::int32_t, 16>, 3> kMpeg1Rates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // layer 1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // layer 2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // layer 3
}};
constexpr std::array<std::array<std::int32_t, 16>, 2> kMpeg2Rates = {{
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},  // layer 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // layers 2, 3
}};

bool HasSignature(const std::uint8_t* bytes, const char* signature) {
  return std::memcmp(bytes, signature, std::strlen(signature)) == 0;
}

// Nearest whole number, a half going to the even neighbour, whatever the FPU mode.
std::int32_t RoundToInt32(double value, const char* what) {
  double whole = std::floor(value);
  const double rest = value - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= kInt32Max))
    throw ID3Error(std::string("Overflow: the ") + what + " of the MP3 file does not fit a signed 32-bit number");
  return static_cast<std::int32_t>(whole);
}

// A frame or byte count of a VBR header; a first byte of 0x80 or more cannot be a count.
std::int32_t DecodeCount(const std::uint8_t* bytes, const char* what, const char* header) {
  if (bytes[0] & 0x80)
    throw ID3Error(std::string("Overflow: the ") + what + " in the " + header +
                   " header of the MP3 file does not fit a signed 32-bit number");
  return DecodeSize(bytes, false);
}

// Reads up to n bytes at position; bytes past the end of the file keep their old values.
void ReadOver(FileWindow& window, std::int64_t position, std::uint8_t* buffer, std::size_t n) {
  const auto bytes = window.Get(position, n);
  std::copy(bytes.begin(), bytes.end(), buffer);
}

// Where the audio starts: behind the ID3v2 tag at the start of the file and behind every
// further tag that follows it immediately (some taggers stack a new tag in front of the
// old audio without removing the old tag). A stacked tag counts only when its whole size
// lies inside the file; anything else is left to the frame search, as the bytes behind
// the first tag always were.
std::int64_t AudioStart(FileWindow& window, std::int64_t firstTag, std::int64_t size) {
  std::int64_t start = firstTag;
  while (start > 0) {
    const auto header = window.Get(start, 10);
    if (header.size() < 10) break;
    const std::int32_t next = ID3v2TagSizeOf(header.data());
    if (next == 0 || next > size - start) break;
    start += next;
  }
  return start;
}

std::int32_t RateOf(std::int32_t kind, std::int32_t layer, std::int32_t index) {
  return kind == 1 ? kMpeg1Rates[static_cast<std::size_t>(layer - 1)][static_cast<std::size_t>(index)]
                   : kMpeg2Rates[layer == 1 ? 0 : 1][static_cast<std::size_t>(index)];
}

// The bit-rate index of a constant-rate file whose first frame, at p with header h, holds an
// "Info" header. That frame carries no audio, and an encoder gives it a higher rate than
// the file's where the file's rate makes a frame too small for the header (32 kbit/s at
// 22,050 Hz has 104-byte frames), so the rate is the next frame's when one of the same
// version, layer and frequency follows; else the first frame's.
std::int32_t RateIndexBehindInfoFrame(FileWindow& window, std::int64_t p, const std::uint8_t h[4], std::int32_t kind,
                                      std::int32_t layer, std::int32_t samples, std::int32_t frequency) {
  const std::int32_t index = h[2] >> 4;
  if (index == 0 || index == 15 || frequency == 0) return index;
  const std::int64_t rate = std::int64_t{RateOf(kind, layer, index)} * 1000;
  const std::int64_t padding = (h[2] >> 1) & 1;
  const std::int64_t length =
      layer == 1 ? (12 * rate / frequency + padding) * 4 : samples / 8 * rate / frequency + padding;
  const auto next = window.Get(p + length, 4);
  if (next.size() < 4 || next[0] != 0xFF || (next[1] & 0xFE) != (h[1] & 0xFE) || (next[2] & 0x0C) != (h[2] & 0x0C))
    return index;
  const std::int32_t nextIndex = next[2] >> 4;
  return nextIndex == 0 || nextIndex == 15 ? index : nextIndex;
}

// Decodes the first frame header at or after start. Fields are stored as they are worked
// out, so an error thrown part-way leaves the ones set before it.
bool DecodeFirstFrame(FileWindow& window, std::int64_t start, std::int64_t size, MP3Info& info) {
  std::int64_t p = 0;
  std::uint8_t h[4] = {};
  if (!FindFrameSync(window, start, size, p, h)) return false;

  std::int32_t kind = 0;  // 1: MPEG-1, 2: MPEG-2, 3: MPEG-2.5
  switch ((h[1] >> 3) & 3) {
    case 0: info.Version = "version 2.5", kind = 3; break;
    case 2: info.Version = "version 2", kind = 2; break;
    case 3: info.Version = "version 1", kind = 1; break;
    default: return false;  // reserved version: the search gives up here
  }
  std::int32_t layer = 0, samples = 0;
  switch ((h[1] >> 1) & 3) {
    case 1: layer = 3, samples = kind == 1 ? 1152 : 576; break;
    case 2: layer = 2, samples = 1152; break;
    case 3: layer = 1, samples = 384; break;
    default: return false;  // reserved layer
  }
  info.Version += " layer " + std::to_string(layer);
  info.UsesChecksums = (h[1] & 1) == 0;

  const std::int32_t mode = h[3] >> 6;
  const bool mono = mode == 3;
  const std::int64_t xingPosition = p + 4 + (kind == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  const std::int64_t vbriPosition = p + 36;
  static const char* const kModes[] = {"Stereo", "Joint stereo", "Dual channel", "Mono"};
  info.ChannelMode = kModes[mode];

  static constexpr std::int32_t kBaseRates[] = {44100, 48000, 32000, 0};
  info.Frequency = kBaseRates[(h[2] >> 2) & 3] / (kind == 1 ? 1 : kind == 2 ? 2 : 4);

  std::int32_t frames = 0, bytes = 0;
  // "Info" is the header an encoder writes into a constant-rate file: the same layout as
  // "Xing", but the rate is the header's own, and only its frame count (the length) counts.
  std::int32_t constantFrames = 0;
  std::uint8_t vbr[18] = {};
  ReadOver(window, xingPosition, vbr, 16);
  if (HasSignature(vbr, "Xing") && (vbr[7] & 0x01)) {
    frames = DecodeCount(vbr + 8, "frame count", "Xing");
    if (vbr[7] & 0x02) bytes = DecodeCount(vbr + 12, "byte count", "Xing");
  } else if (HasSignature(vbr, "Info") && (vbr[7] & 0x01)) {
    constantFrames = DecodeCount(vbr + 8, "frame count", "Info");
  }
  ReadOver(window, vbriPosition, vbr, 18);
  if (HasSignature(vbr, "VBRI")) {
    bytes = DecodeCount(vbr + 10, "byte count", "VBRI");
    frames = DecodeCount(vbr + 14, "frame count", "VBRI");
    constantFrames = 0;
  }

  if (bytes != 0 && frames != 0) {
    info.VBR = true;
    info.Bitrate = RoundToInt32(double(bytes) / frames / samples / 125 * info.Frequency,
                                "average bit rate");
    if (info.Frequency == 0)
      throw ID3Error(
          "Division by zero: the first MPEG audio frame has the reserved sampling frequency "
          "code, so the playing time cannot be computed");
    info.Length = RoundToInt32(double(frames) / info.Frequency * samples, "playing time");
  } else {
    info.VBR = false;
    const std::int32_t index = constantFrames != 0
                                   ? RateIndexBehindInfoFrame(window, p, h, kind, layer, samples, info.Frequency)
                                   : h[2] >> 4;
    // Free format (0) and the invalid index (15) leave the bit rate as the record had it.
    if (index != 0 && index != 15)
      info.Bitrate = RateOf(kind, layer, index);
    if (constantFrames != 0 && info.Frequency != 0) {
      // The frame count leaves out what trails the audio (an ID3v1 tag, an appended tag).
      info.Length = RoundToInt32(double(constantFrames) / info.Frequency * samples, "playing time");
    } else {
      // Everything from the header to the end of the file counts as audio.
      const std::int64_t bytesPerSecond = std::int64_t{info.Bitrate} * 125;
      if (bytesPerSecond == 0)
        throw ID3Error(
            "Division by zero: the bit rate of the first MPEG audio frame is 0 (free format or "
            "an invalid bit-rate index), so the playing time cannot be computed");
      info.Length = RoundToInt32(double(size - p) / double(bytesPerSecond), "playing time");
    }
  }
  info.Copyrighted = (h[3] & 8) != 0;
  info.Original = (h[3] & 4) != 0;
  info.Emphasis = (h[3] & 3) != 0;
  return true;
}

// `head` holds the first bytes of the file, `headBytes` of them read.
void ProbeTags(FileWindow& window, const std::uint8_t* head, std::size_t headBytes, std::int64_t size,
               MP3Info& info) {
  info.ID3v1Version = -1;
  if (size >= 128) {
    const auto block = window.Get(size - 128, 128);
    if (block.size() == 128 && HasSignature(block.data(), "TAG"))
      info.ID3v1Version = (block[125] == 0 && block[126] != 0) ? 1 : 0;
  }

  info.ID3v2Version = -1;
  if (headBytes >= 4 && HasSignature(head, "ID3")) info.ID3v2Version = head[3];

  // The record holds a signed 32-bit size: a file of 2 GiB or more reads as the largest
  // value rather than a wrapped one. Length above is worked out from the real size.
  info.FileSize = static_cast<std::int32_t>(std::min<std::int64_t>(size, kInt32Max));
}

// The first of the `usable` positions of `data` that holds a sync, or `usable` when none
// does; the three bytes behind the last position are there.
std::size_t FirstSync(const std::uint8_t* data, std::size_t usable) {
  for (std::size_t i = 0; i < usable; ++i) {
    const void* ff = std::memchr(data + i, 0xFF, usable - i);
    if (ff == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data);
    if (data[i + 1] >= 0xE0) return i;
  }
  return usable;
}

}  // namespace

bool FindFrameSync(FileWindow& window, std::int64_t start, std::int64_t size, std::int64_t& position,
                   std::uint8_t header[4], std::size_t blockSize) {
  blockSize = std::max<std::size_t>(blockSize, 1);
  std::size_t block = std::min(blockSize, kSyncFirstBlock);
  const std::int64_t last = size - 4;  // a header has all four bytes inside the file
  if (start < 0 || start > last) return false;
  std::int64_t p = start;
  // The bytes the window holds already are searched first: behind a small tag, the read
  // that brought the tag brought the first frame too, and the search costs no read.
  if (const auto held = window.HeldFrom(start); held.size() >= 4) {
    const auto candidates =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(held.size() - 3), last - start + 1));
    if (const std::size_t i = FirstSync(held.data(), candidates); i < candidates) {
      position = start + static_cast<std::int64_t>(i);
      std::memcpy(header, held.data() + i, 4);
      return true;
    }
    p += static_cast<std::int64_t>(candidates);
  }
  // Each block holds `block` candidate positions and the three bytes after the last one.
  while (p <= last) {
    const auto candidates = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(block), last - p + 1));
    const auto bytes = window.Get(p, candidates + 3);
    if (bytes.size() < 4) return false;
    const std::size_t usable = std::min(candidates, bytes.size() - 3);
    if (const std::size_t i = FirstSync(bytes.data(), usable); i < usable) {
      position = p + static_cast<std::int64_t>(i);
      std::memcpy(header, bytes.data() + i, 4);
      return true;
    }
    if (usable < candidates) return false;  // the file ended early
    p += static_cast<std::int64_t>(candidates);
    block = std::min(block * 2, blockSize);
  }
  return false;
}

bool GetMP3Info(const std::string& path, MP3Info& info) {
  const OperationFileSystem fs;
  TagFile file(path, TagFile::Access::Read, fs);
  if (!file.IsOpen()) return false;
  FileWindow window(file, kFileReadBlock);
  const FileHead head(window);
  return GetMP3Info(file, window, head, info);
}

bool GetMP3Info(TagFile& file, FileWindow& window, const FileHead& head, MP3Info& info) {
  // The first bytes serve the tag size here and the ID3v2 probe at the end.
  const std::int64_t tag = head.count == sizeof head.bytes ? ID3v2TagSizeOf(head.bytes) : 0;
  const std::int64_t size = file.Size();
  if (size < 4) return false;
  const bool found = DecodeFirstFrame(window, AudioStart(window, tag, size), size, info);
  ProbeTags(window, head.bytes, head.count, size, info);
  return found;
}

}  // namespace mdlID3
