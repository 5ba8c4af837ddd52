// The frames of a written ID3v2.3 / ID3v2.4 tag: the record's text frames and the frames
// carried over from the old tag.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "id3/id3.h"

namespace mdlID3 {

namespace {

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Bytes in front of the text in a frame body: encoding (and language and description).
std::int32_t BodyOverhead(const std::string& identifier) {
  if (!identifier.empty() && identifier[0] == 'T') return 2;
  if (identifier == "COMM") return 6;
  if (identifier == "WXXX") return 3;
  return 0;
}

void WriteFrameHeader(std::uint8_t* destination, const std::string& identifier,
                      std::int32_t bodySize, std::int32_t versionSelector) {
  // An identifier shorter than four bytes ends in zero bytes.
  std::memset(destination, 0, 10);
  StringToBytes(identifier, 4, destination, false);
  EncodeSize(bodySize, versionSelector != 0, destination + 4);
}

}  // namespace

bool IsStandardFrame(const std::string& identifier) {
  static constexpr std::array<std::string_view, 13> kStandard = {
      "TPE1", "TALB", "TIT2", "TYER", "TDRC", "TCON", "COMM",
      "TRCK", "TENC", "WXXX", "TCOP", "TCOM", "TOPE"};
  return std::find(kStandard.begin(), kStandard.end(), identifier) != kStandard.end();
}

std::int32_t TextFrameSize(const std::string& identifier, const std::string& text,
                           bool withHeader) {
  const std::int32_t overhead = BodyOverhead(identifier);
  // Only the frames this writer knows how to lay out have a size; an unknown identifier
  // gives no frame at all rather than an empty one.
  if (overhead == 0 || IsBlank(text)) return 0;
  const std::size_t length = std::min<std::size_t>(
      Utf8Length(text), std::numeric_limits<std::int32_t>::max() - overhead - 10);
  return static_cast<std::int32_t>(length) + overhead + (withHeader ? 10 : 0);
}

std::int32_t WriteTextFrame(std::uint8_t* destination, const std::string& identifier,
                            const std::string& text, std::int32_t versionSelector) {
  const std::int32_t body = TextFrameSize(identifier, text, false);
  if (body == 0) return 0;
  WriteFrameHeader(destination, identifier, body, versionSelector);
  std::uint8_t* out = destination + 10;
  *out++ = 0;  // ISO-8859-1
  if (identifier == "COMM") {
    out += StringToBytes("eng", 0, out, false);
    *out++ = 0;  // empty description
  } else if (identifier == "WXXX") {
    *out++ = 0;  // empty description
  }
  StringToBytes(text, 0, out, true);
  return body + 10;
}

std::int32_t WriteKeptFrame(std::uint8_t* destination, std::int32_t index,
                            std::int32_t versionSelector) {
  if (index < 0 || index >= FrameCount || static_cast<std::size_t>(index) >= Frames.size())
    return 0;
  ID3Frame& frame = Frames[static_cast<std::size_t>(index)];
  // The reader files these version-2.4 frames under their version-2.3 names.
  if (versionSelector == 1) {
    if (frame.FrameID == "TORY") frame.FrameID = "TDOR";
    if (frame.FrameID == "IPLS") frame.FrameID = "TIPL";
  }
  const std::int32_t size = std::max<std::int32_t>(frame.Size, 0);
  WriteFrameHeader(destination, frame.FrameID, size, versionSelector);
  // An entry whose Data is shorter than its Size is completed with zero bytes.
  const std::size_t copied = std::min(static_cast<std::size_t>(size), frame.Data.size());
  if (copied > 0) std::memcpy(destination + 10, frame.Data.data(), copied);
  std::memset(destination + 10 + copied, 0, static_cast<std::size_t>(size) - copied);
  return size + 10;
}

}  // namespace mdlID3
