/*
 * Converts between Windows-1252 bytes and UTF-8 by way of code points: bytes 0x80..0x9F go through
 * a 32-entry table, every other byte equals its code point, and the reverse search uses the same
 * table. NextUtf8CodePoint is the one decoder that Utf8ToAnsi and Utf8Length share, so both count
 * characters alike.
 */
#include "id3/ansi_codec.h"

#include <array>

namespace mdlID3 {
namespace {

// Code points of bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr std::array<char32_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::uint8_t FromCodePoint(char32_t cp) {
  // Outside the table's range a byte and its code point are equal, so only 0x80..0x9F needs the
  // search; the entry at index i gives byte 0x80 + i.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
  for (std::size_t i = 0; i < kHighTable.size(); ++i)
    if (kHighTable[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
  return '?';
}

}  // namespace

// A malformed sequence yields U+FFFD and consumes one byte, so every input byte is
// accounted for.
char32_t NextUtf8CodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<std::uint8_t>(s[pos]);
  std::size_t need = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // The sequence spans pos..pos+need and must end inside the string; one cut short by the end
  // yields U+FFFD.
  if (pos + need >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Lead bytes from 0xC2 on already rule out overlong two-byte forms, so only the longer forms are
  // checked; E0 80 80 decodes to 0, below 0x800, and is rejected.
  const bool overlong = (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += need + 1;
  return cp;
}

char32_t AnsiCodePoint(std::uint8_t byte) {
  return (byte >= 0x80 && byte <= 0x9F) ? kHighTable[byte - 0x80] : char32_t{byte};
}

void AppendAnsiChar(std::string& utf8, std::uint8_t byte) { AppendUtf8(utf8, AnsiCodePoint(byte)); }

// The caller gives room for four bytes. U+00E9 takes the two-byte branch: 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
std::uint8_t* PutUtf8(std::uint8_t* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<std::uint8_t>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
    *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
    *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
    *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {  // most of any tag's text: no detour through the buffer
    out += static_cast<char>(cp);
    return;
  }
  std::uint8_t bytes[4];
  const std::uint8_t* end = PutUtf8(bytes, cp);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
}

std::string AnsiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendAnsiChar(out, static_cast<std::uint8_t>(c));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Each decoded character, U+FFFD included, becomes exactly one byte, with FromCodePoint's '?'
  // for anything the page lacks.
  for (std::size_t pos = 0; pos < utf8.size();)
    out += static_cast<char>(FromCodePoint(NextUtf8CodePoint(utf8, pos)));
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  // The same decoder as Utf8ToAnsi, so this equals the size of Utf8ToAnsi's result.
  for (std::size_t pos = 0; pos < utf8.size(); ++n) NextUtf8CodePoint(utf8, pos);
  return n;
}

}  // namespace mdlID3
