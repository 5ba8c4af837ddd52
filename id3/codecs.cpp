// The record utilities and the byte / size codecs every other part of the library uses.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "id3/id3.h"

namespace mdlID3 {

void ClearTag(ID3Tag& tag) { tag = ID3Tag{}; }

void ClearReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  if ((st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

std::string BytesToString(const std::uint8_t* source, std::int32_t count, std::int32_t Encoding,
                          bool StopAtNul) {
  std::string text;
  if (Encoding < 0 || Encoding > 3 || count <= 0 || source == nullptr) return text;
  // Encoding 1 skips its byte-order mark and takes the low byte of little-endian units;
  // encoding 2 takes the low byte of big-endian units. Multi-byte text is never decoded.
  std::int32_t first = 0, step = 1;
  if (Encoding == 1) first = 2, step = 2;
  if (Encoding == 2) first = 1, step = 2;
  text.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = first; i < count; i += step) {
    const std::uint8_t b = source[i];
    if (b == 0 && StopAtNul) break;
    if (b == 13) continue;
    if (b == 10)
      text += "\r\n";
    else
      AppendAnsiChar(text, b);
  }
  return text;
}

std::int32_t StringToBytes(const std::string& text, std::int32_t maxLength,
                           std::uint8_t* destination, bool AddNul) {
  const std::string bytes = Utf8ToAnsi(text);
  auto n = static_cast<std::int32_t>(
      std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max() - 1));
  if (maxLength > 0 && maxLength < n) n = maxLength;
  if (n > 0) std::memcpy(destination, bytes.data(), static_cast<std::size_t>(n));
  if (AddNul) {
    destination[n] = 0;
    return n + 1;
  }
  return n;
}

std::int32_t DecodeSize(const std::uint8_t* b, bool Syncsafe) {
  if (Syncsafe && ((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0)
    return (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3];
  if (b[0] & 0x80)
    throw ID3Error("Overflow: a 4-byte size in the tag (first byte " + std::to_string(b[0]) +
                   ") does not fit a signed 32-bit number");
  return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

void EncodeSize(std::int32_t value, bool Syncsafe, std::uint8_t* destination) {
  const auto v = static_cast<std::uint32_t>(value);
  if (Syncsafe) {
    destination[0] = (v >> 21) & 0x7F;
    destination[1] = (v >> 14) & 0x7F;
    destination[2] = (v >> 7) & 0x7F;
    destination[3] = v & 0x7F;
  } else {
    destination[0] = (v >> 24) & 0xFF;
    destination[1] = (v >> 16) & 0xFF;
    destination[2] = (v >> 8) & 0xFF;
    destination[3] = v & 0xFF;
  }
}

std::int32_t GetID3v2TagSize(TagFile& file, std::int32_t offset) {
  std::uint8_t header[10] = {};
  // A header cut short by the end of the file (or a failed read) is no tag.
  if (offset < 0 || !file.ReadAt(offset, header, sizeof header)) return 0;
  if (BytesToString(header, 3, 0, true) != "ID3") return 0;
  // A size whose first byte has its top bit set cannot be a tag size; treat the bytes as
  // no tag rather than fail every caller on a damaged header.
  if (header[6] & 0x80) return 0;
  std::int64_t size = std::int64_t{DecodeSize(header + 6, true)} + 10;
  if (header[3] >= 4 && (header[5] & 0x10)) size += 10;
  if (size > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(size);
}

}  // namespace mdlID3
