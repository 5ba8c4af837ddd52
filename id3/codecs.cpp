// The record utilities and the byte / size codecs every other part of the library uses.

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "id3/id3.h"
#include "id3/id3v2_parse.h"
#include "id3/mpeg_header.h"

namespace mdlID3 {

void ClearTag(ID3Tag& tag) { tag = ID3Tag{}; }

namespace {

// Decoded characters as the record holds them: UTF-8, a carriage return dropped, a line
// feed written as CR LF, and, when asked, the end of the text at the first U+0000.
class RecordText {
 public:
  RecordText(bool stopAtNul, std::int32_t count) : stopAtNul_(stopAtNul) {
    text_.reserve(static_cast<std::size_t>(count));
  }
  // False once the text has ended.
  bool Add(char32_t cp) {
    if (cp > 13 && cp < 0x80) {
      text_.push_back(static_cast<char>(cp));
    } else if (cp == 0 && stopAtNul_) {
      return false;
    } else if (cp == 10) {
      text_ += "\r\n";
    } else if (cp != 13) {
      AppendUtf8(text_, cp);
    }
    return true;
  }
  // Appends bytes that are plain ASCII characters, not NUL, CR or LF.
  void AddPlain(const std::uint8_t* bytes, std::int32_t n) {
    text_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
  bool stopAtNul_;
};

constexpr char32_t kReplacement = 0xFFFD;

// Two-byte units; a surrogate without its partner becomes U+FFFD, a lone last byte is dropped.
void DecodeUtf16(const std::uint8_t* bytes, std::int32_t count, bool bigEndian, RecordText& out) {
  auto unit = [&](std::int32_t i) -> char32_t {
    return bigEndian ? char32_t(bytes[i] << 8 | bytes[i + 1]) : char32_t(bytes[i + 1] << 8 | bytes[i]);
  };
  for (std::int32_t i = 0; i + 1 < count; i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const char32_t low = (cp <= 0xDBFF && i + 3 < count) ? unit(i + 2) : 0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        cp = kReplacement;
      }
    }
    if (!out.Add(cp)) return;
  }
}

// The length of the run of plain ASCII characters at the start of the bytes: the common
// case, appended in one go.
std::int32_t PlainRun(const std::uint8_t* bytes, std::int32_t count) {
  std::int32_t n = 0;
  while (n < count && bytes[n] > 13 && bytes[n] < 0x80) ++n;
  return n;
}

// Each maximal part of an ill-formed sequence (the longest start of a well-formed one, or
// a single byte that starts none) becomes one U+FFFD, so that a damaged character costs
// no more than itself and the text behind it stays as written.
void DecodeUtf8(const std::uint8_t* bytes, std::int32_t count, RecordText& out) {
  for (std::int32_t i = 0; i < count;) {
    const std::int32_t plain = PlainRun(bytes + i, count - i);
    out.AddPlain(bytes + i, plain);
    if ((i += plain) == count) return;
    const std::uint8_t lead = bytes[i++];
    std::int32_t need = 0;
    char32_t cp = lead;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
      need = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2, cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3, cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      if (!out.Add(kReplacement)) return;
      continue;
    }
    std::int32_t got = 0;
    for (; got < need && i < count; ++got, ++i) {
      const std::uint8_t next = bytes[i];
      if (next < (got == 0 ? low : 0x80) || next > (got == 0 ? high : 0xBF)) break;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!out.Add(got == need ? cp : kReplacement)) return;
  }
}

}  // namespace

std::string BytesToString(const std::uint8_t* source, std::int32_t count, std::int32_t Encoding,
                          bool StopAtNul) {
  if (Encoding < 0 || Encoding > 3 || count <= 0 || source == nullptr) return {};
  RecordText text(StopAtNul, count);
  switch (Encoding) {
    case 0:  // the code page, one byte per character
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t plain = PlainRun(source + i, count - i);
        text.AddPlain(source + i, plain);
        if ((i += plain) == count || !text.Add(AnsiCodePoint(source[i]))) break;
      }
      break;
    case 1:  // UTF-16 behind a byte-order mark; without a big-endian mark, little-endian
      if (count >= 2) DecodeUtf16(source + 2, count - 2, source[0] == 0xFE && source[1] == 0xFF, text);
      break;
    case 2:  // UTF-16 big-endian without a mark
      DecodeUtf16(source, count, true, text);
      break;
    default:  // UTF-8
      DecodeUtf8(source, count, text);
      break;
  }
  return text.Take();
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

std::int32_t ID3v2TagSizeOf(const std::uint8_t* header) {
  if (BytesToString(header, 3, 0, true) != "ID3") return 0;
  // A size whose first byte has its top bit set cannot be a tag size; treat the bytes as
  // no tag rather than fail every caller on a damaged header.
  if (header[6] & 0x80) return 0;
  std::int64_t size = std::int64_t{DecodeSize(header + 6, true)} + 10;
  if (header[3] >= 4 && (header[5] & 0x10)) size += 10;
  if (size > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(size);
}

std::int32_t GetID3v2TagSize(TagFile& file, std::int32_t offset) {
  std::uint8_t header[10] = {};
  // A header cut short by the end of the file (or a failed read) is no tag.
  if (offset < 0 || !file.ReadAt(offset, header, sizeof header)) return 0;
  return ID3v2TagSizeOf(header);
}

}  // namespace mdlID3
