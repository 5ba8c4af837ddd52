// The frames of a written ID3v2.3 / ID3v2.4 tag: the record's text frames and the frames
// carried over from the old tag.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "id3/id3.h"
#include "id3/text_frame.h"

namespace mdlID3 {

namespace {

// The largest body whose frame, header included, a signed 32-bit size still counts.
constexpr std::int64_t kMaxFrameBody = std::numeric_limits<std::int32_t>::max() - 10;

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

bool IsTextFrame(const std::string& identifier) { return !identifier.empty() && identifier[0] == 'T'; }

// Only the frames this writer knows how to lay out carry a text of the record.
bool IsKnownLayout(const std::string& identifier) {
  return IsTextFrame(identifier) || identifier == "COMM" || identifier == "WXXX";
}

// An address is single-byte text whatever the frame's encoding byte says (only the
// description would follow it), so the user address frame always uses encoding 0.
std::uint8_t FrameEncoding(const std::string& identifier, const std::string& text,
                           std::int32_t versionSelector) {
  return identifier == "WXXX" ? 0 : TextEncodingFor(text, versionSelector);
}

// Bytes in front of the text in a frame body: the encoding byte, and for a comment the
// language and an empty description, for a user address an empty description. An empty
// description ends as a text of its encoding ends (behind a byte-order mark in UTF-16).
std::int64_t BodyOverhead(const std::string& identifier, std::uint8_t encoding) {
  if (identifier == "COMM") return 1 + 3 + EncodedTextSize("", encoding);
  if (identifier == "WXXX") return 2;
  return 1;
}

// The body of the frame, counted in 64 bits; 0 for no frame.
std::int64_t BodyBytes(const std::string& identifier, const std::string& text,
                       std::int32_t versionSelector) {
  if (!IsKnownLayout(identifier) || IsBlank(text)) return 0;
  const std::uint8_t encoding = FrameEncoding(identifier, text, versionSelector);
  // EncodedTextSize stops at the largest 32-bit number; such a body cannot be written anyway.
  return BodyOverhead(identifier, encoding) + EncodedTextSize(text, encoding);
}

void WriteFrameHeader(std::uint8_t* destination, const std::string& identifier,
                      std::int32_t bodySize, std::int32_t versionSelector) {
  // An identifier shorter than four bytes ends in zero bytes.
  std::memset(destination, 0, 10);
  StringToBytes(identifier, 4, destination, false);
  EncodeSize(bodySize, versionSelector != 0, destination + 4);
}

// Writes the body of a record text's frame at `out` and returns its end: the encoding byte,
// what the frame's layout puts in front of the text, then the text and its terminator.
std::uint8_t* PutFrameBody(std::uint8_t* out, const std::string& identifier, const std::string& text,
                           std::uint8_t encoding) {
  *out++ = encoding;
  if (identifier == "COMM") {
    out += StringToBytes("eng", 0, out, false);
    out = PutEncodedText(out, "", encoding);  // empty description
  } else if (identifier == "WXXX") {
    *out++ = 0;  // empty description
  }
  return PutEncodedText(out, text, encoding);
}

}  // namespace

bool IsStandardFrame(const std::string& identifier) {
  static constexpr std::array<std::string_view, 13> kStandard = {
      "TPE1", "TALB", "TIT2", "TYER", "TDRC", "TCON", "COMM",
      "TRCK", "TENC", "WXXX", "TCOP", "TCOM", "TOPE"};
  return std::find(kStandard.begin(), kStandard.end(), identifier) != kStandard.end();
}

std::int32_t TextFrameSize(const std::string& identifier, const std::string& text,
                           std::int32_t versionSelector, bool withHeader) {
  const std::int64_t size = BodyBytes(identifier, text, versionSelector);
  if (size == 0) return 0;
  // Kept below the largest 32-bit number, header included, so that a caller's sum of
  // sizes in 64 bits sees a tag too large to write rather than a wrapped number.
  return static_cast<std::int32_t>(std::min(size, kMaxFrameBody) + (withHeader ? 10 : 0));
}

std::int32_t WriteTextFrame(std::uint8_t* destination, const std::string& identifier,
                            const std::string& text, std::int32_t versionSelector) {
  const std::int64_t body = BodyBytes(identifier, text, versionSelector);
  if (body == 0 || body > kMaxFrameBody) return 0;
  WriteFrameHeader(destination, identifier, static_cast<std::int32_t>(body), versionSelector);
  PutFrameBody(destination + 10, identifier, text, FrameEncoding(identifier, text, versionSelector));
  return static_cast<std::int32_t>(body) + 10;
}

bool TextFrameBytes(const std::string& identifier, const std::string& text, std::int32_t versionSelector,
                    std::vector<std::uint8_t>& frame) {
  frame.clear();
  if (!IsKnownLayout(identifier) || IsBlank(text)) return true;
  const std::uint8_t encoding = FrameEncoding(identifier, text, versionSelector);
  // The bytes in front of the text, and the most the text can take: a body that could pass
  // the limit is counted exactly before anything is built.
  const std::size_t room =
      static_cast<std::size_t>(BodyOverhead(identifier, encoding)) + EncodedTextBound(text.size(), encoding);
  if (room > static_cast<std::size_t>(kMaxFrameBody) && BodyBytes(identifier, text, versionSelector) > kMaxFrameBody)
    return false;
  frame.resize(10 + room);
  const std::uint8_t* end = PutFrameBody(frame.data() + 10, identifier, text, encoding);
  const auto body = static_cast<std::int32_t>(end - frame.data() - 10);
  frame.resize(10 + static_cast<std::size_t>(body));
  WriteFrameHeader(frame.data(), identifier, body, versionSelector);
  return true;
}

std::int32_t WriteKeptFrame(std::uint8_t* destination, const ID3Frame& frame,
                            std::int32_t versionSelector) {
  // The reader files these version-2.4 frames under their version-2.3 names.
  std::string identifier = frame.FrameID;
  if (versionSelector != 0) {
    if (identifier == "TORY") identifier = "TDOR";
    if (identifier == "IPLS") identifier = "TIPL";
  }
  const std::int32_t size = std::max<std::int32_t>(frame.Size, 0);
  WriteFrameHeader(destination, identifier, size, versionSelector);
  // An entry whose Data is shorter than its Size is completed with zero bytes.
  const std::size_t copied = std::min(static_cast<std::size_t>(size), frame.Data.size());
  if (copied > 0) std::memcpy(destination + 10, frame.Data.data(), copied);
  std::memset(destination + 10 + copied, 0, static_cast<std::size_t>(size) - copied);
  return size + 10;
}

}  // namespace mdlID3
