// How the ID3v2 writer puts a text of the record into a frame: the encoding it chooses, the
// bytes that takes, and the bytes themselves.
#include <algorithm>
#include <limits>

#include "id3/ansi_codec.h"
#include "id3/id3.h"
#include "id3/text_frame.h"

namespace mdlID3 {

namespace {

constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

// Characters that Windows-1252 and ISO-8859-1 encode alike. Other readers take encoding 0
// as ISO-8859-1, so only these survive a single byte everywhere; the Windows-1252 letters
// of 0x80..0x9F (curly quotes, dashes, the euro sign) would reach them as control codes.
bool SameInBothCodePages(char32_t cp) { return cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF); }

// Calls `visit` with each character of the UTF-8 text; a malformed byte is U+FFFD.
template <typename Visit>
void ForEachCharacter(const std::string& text, Visit visit) {
  for (std::size_t pos = 0; pos < text.size();) visit(NextUtf8CodePoint(text, pos));
}

std::int64_t Utf16Bytes(char32_t cp) { return cp < 0x10000 ? 2 : 4; }

std::int64_t Utf8Bytes(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  return cp < 0x10000 ? 3 : 4;
}

std::uint8_t* PutUtf16(std::uint8_t* out, char32_t cp, bool bigEndian) {
  auto unit = [&](char32_t u) {
    const auto high = static_cast<std::uint8_t>(u >> 8), low = static_cast<std::uint8_t>(u & 0xFF);
    *out++ = bigEndian ? high : low;
    *out++ = bigEndian ? low : high;
  };
  if (cp < 0x10000) {
    unit(cp);
  } else {
    unit(0xD800 + ((cp - 0x10000) >> 10));
    unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
  return out;
}

// The bytes of the text in `encoding` with its terminator, counted in 64 bits.
std::int64_t EncodedTextBytes(const std::string& text, std::uint8_t encoding) {
  std::int64_t n = 0;
  switch (encoding) {
    case 0:
      return static_cast<std::int64_t>(Utf8Length(text)) + 1;
    case 1:
    case 2:
      ForEachCharacter(text, [&](char32_t cp) { n += Utf16Bytes(cp); });
      return n + (encoding == 1 ? 4 : 2);  // byte-order mark, and two zero bytes
    case 3:
      ForEachCharacter(text, [&](char32_t cp) { n += Utf8Bytes(cp); });
      return n + 1;
    default:
      return 0;
  }
}

}  // namespace

std::uint8_t TextEncodingFor(const std::string& text, std::int32_t versionSelector) {
  bool single = true;
  ForEachCharacter(text, [&](char32_t cp) { single = single && SameInBothCodePages(cp); });
  if (single) return 0;
  return versionSelector == 0 ? 1 : 3;
}

std::int32_t EncodedTextSize(const std::string& text, std::uint8_t encoding) {
  return static_cast<std::int32_t>(std::min(EncodedTextBytes(text, encoding), kMaxInt32));
}

std::size_t EncodedTextBound(std::size_t textBytes, std::uint8_t encoding) {
  switch (encoding) {
    case 0:
      return textBytes + 1;
    case 1:
    case 2:
      return 2 * textBytes + 4;  // two bytes for each byte of UTF-8 at most
    default:
      return 3 * textBytes + 1;  // a malformed byte becomes U+FFFD, three bytes
  }
}

std::uint8_t* PutEncodedText(std::uint8_t* out, const std::string& text, std::uint8_t encoding) {
  if (encoding == 0) {
    const std::string bytes = Utf8ToAnsi(text);
    out = std::copy(bytes.begin(), bytes.end(), out);
    *out++ = 0;
    return out;
  }
  if (encoding == 1) {
    // Little-endian behind the mark FF FE, the form every reader of version 2.3 takes.
    *out++ = 0xFF;
    *out++ = 0xFE;
  }
  if (encoding == 3) {
    ForEachCharacter(text, [&](char32_t cp) { out = PutUtf8(out, cp); });
    *out++ = 0;
  } else {
    ForEachCharacter(text, [&](char32_t cp) { out = PutUtf16(out, cp, encoding == 2); });
    *out++ = 0;
    *out++ = 0;
  }
  return out;
}

std::int32_t WriteEncodedText(std::uint8_t* destination, const std::string& text,
                              std::uint8_t encoding) {
  if (encoding > 3 || EncodedTextBytes(text, encoding) > kMaxInt32) return 0;
  return static_cast<std::int32_t>(PutEncodedText(destination, text, encoding) - destination);
}

}  // namespace mdlID3
