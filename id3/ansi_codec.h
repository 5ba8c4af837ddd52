#pragma once
// The single-byte code page of the program: Windows-1252. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value, so every byte round-trips; a character the code page lacks is written as "?".

#include <cstdint>
#include <string>
#include <string_view>

namespace mdlID3 {

// The character that one code-page byte stands for.
char32_t AnsiCodePoint(std::uint8_t byte);
// Appends the UTF-8 form of one code-page byte.
void AppendAnsiChar(std::string& utf8, std::uint8_t byte);
// Appends the UTF-8 form of one Unicode scalar value (U+0000..U+10FFFF, no surrogate).
void AppendUtf8(std::string& utf8, char32_t cp);
// Writes the UTF-8 form of one Unicode scalar value (one to four bytes) at `out` and returns
// the end of what it wrote.
std::uint8_t* PutUtf8(std::uint8_t* out, char32_t cp);
// Every byte of `bytes` as one character, in UTF-8.
std::string AnsiToUtf8(std::string_view bytes);
// Every character of `utf8` as one byte; malformed UTF-8 bytes become "?" one for one.
std::string Utf8ToAnsi(std::string_view utf8);
// The number of characters in `utf8`, counted as Utf8ToAnsi counts them.
std::size_t Utf8Length(std::string_view utf8);
// The character of `utf8` at `pos`, moving `pos` behind it; a malformed byte is U+FFFD and
// moves `pos` by one, as Utf8ToAnsi and Utf8Length count it. `pos` must be inside `utf8`.
char32_t NextUtf8CodePoint(std::string_view utf8, std::size_t& pos);

}  // namespace mdlID3
