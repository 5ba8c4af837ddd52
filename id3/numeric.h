#pragma once
// Small text helpers for tag fields: whole numbers written as text (a genre reference
// "(17)", an ID3v1 track "7"), outer spaces, and the case of ASCII letters.
#include <cstdint>
#include <string>
#include <string_view>

namespace mdlID3 {

// Accepts a plain decimal number, optionally signed, with an optional fraction and spaces
// around it ("  17 ", "-3", "2.5"); exponents, separators and other forms are not numbers.
// The value is rounded to a whole number, a half going to the even neighbour. Values far
// outside 32 bits saturate at +-(2^40), which every caller treats as out of range.
bool ParseWholeNumber(std::string_view text, std::int64_t& value);

// The text without leading and trailing spaces (spaces only, not other white space).
std::string_view TrimSpaces(std::string_view text);

// The text with "A" to "Z" turned to lower case; every other byte stays as it is.
std::string LowerAscii(std::string_view text);

}  // namespace mdlID3
