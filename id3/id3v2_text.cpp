// The text an ID3v2 frame contributes to the tag record.
#include <string>

#include "id3/id3.h"

namespace mdlID3 {

namespace {

// Where the text behind a description starting at `start` begins, or -1 when the
// description has no terminator inside the frame. The description is measured in bytes
// up to its terminator, so line feeds and carriage returns in it (which the decoded text
// turns into two characters or drops) cannot shift the text that follows.
std::int32_t TextAfterDescription(const std::uint8_t* content, std::int32_t start,
                                  std::int32_t size, std::uint8_t encoding) {
  if (encoding == 0 || encoding == 3) {
    for (std::int32_t i = start; i < size; ++i)
      if (content[i] == 0) return i + 1;
    return -1;
  }
  // UTF-16: two-byte units up to a unit of two zero bytes; encoding 1 starts with a
  // byte-order mark.
  const std::int32_t first = encoding == 1 ? start + 2 : start;
  for (std::int32_t i = first; i >= 0 && i + 1 < size; i += 2)
    if (content[i] == 0 && content[i + 1] == 0) return i + 2;
  return -1;
}

// The text behind the description, in `textEncoding`.
std::string DescribedText(const std::uint8_t* content, std::int32_t start, std::int32_t size,
                          std::int32_t textEncoding) {
  const std::uint8_t encoding = content[0];
  if (encoding > 3 || start >= size) return {};
  const std::int32_t text = TextAfterDescription(content, start, size, encoding);
  if (text < 0 || text >= size) return {};
  return BytesToString(content + text, size - text, textEncoding, true);
}

}  // namespace

std::string DecodeFrameText(const std::uint8_t* content, const std::string& identifier,
                            std::int32_t size) {
  if (content == nullptr || size <= 0) return {};
  if (!identifier.empty() && identifier[0] == 'T')
    return BytesToString(content + 1, size - 1, content[0], true);
  // Comments: encoding, a three-letter language, the description, the comment.
  if (identifier == "COMM" || identifier == "COM " || identifier == "COM")
    return DescribedText(content, 4, size, content[0]);
  // User addresses: encoding, the description, the address. Only the description is in
  // the frame's encoding; an address is single-byte text whatever that encoding is.
  if (identifier == "WXXX" || identifier == "WXX") return DescribedText(content, 1, size, 0);
  if (identifier == "SEEK") {
    if (size < 4) return {};
    // An offset that does not fit a signed 32-bit number points nowhere.
    if (content[0] & 0x80) return {};
    return std::to_string(DecodeSize(content, false));
  }
  return {};
}

}  // namespace mdlID3
