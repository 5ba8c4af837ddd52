#pragma once
// Internal to the tag library: a record text's frame built with one pass over the text to
// choose its encoding and one to encode it, for the writer and the update. WriteTextFrame
// lays out the same bytes into a caller's buffer, sized by TextFrameSize.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mdlID3 {

// The most bytes PutEncodedText writes for a text of `textBytes` bytes of UTF-8 in
// `encoding` (0 to 3), terminator and byte-order mark included.
std::size_t EncodedTextBound(std::size_t textBytes, std::uint8_t encoding);

// Writes the text and its terminator in `encoding` (0 to 3) at `out`, as WriteEncodedText
// does, and returns the end of what it wrote. `out` has room for EncodedTextBound bytes.
std::uint8_t* PutEncodedText(std::uint8_t* out, const std::string& text, std::uint8_t encoding);

// The frame WriteTextFrame writes for `text` into `frame`: empty for a blank text or an
// identifier whose layout the writer does not know. False, with `frame` empty, when the
// frame's body would pass the largest size a frame header holds.
bool TextFrameBytes(const std::string& identifier, const std::string& text, std::int32_t versionSelector,
                    std::vector<std::uint8_t>& frame);

}  // namespace mdlID3
