// Cutting a descriptor's text: pure, so that it can be tried from a table and fuzzed
// without a network.
#include <cstdint>

#include "id3/id3.h"
#include "net/song_info.h"

namespace modInternetFile {
namespace {

// 1-based position of `marker` in `text` at or after position `start`; 0 when absent or when
// `start` lies beyond the text.
std::int64_t InStr(std::int64_t start, const std::string& text, const std::string& marker) {
  if (start < 1 || start > static_cast<std::int64_t>(text.size()) + 1) return 0;
  const auto found = text.find(marker, static_cast<std::size_t>(start - 1));
  return found == std::string::npos ? 0 : static_cast<std::int64_t>(found) + 1;
}

// The `length` characters of `text` from 1-based position `start` (fewer at the end of the
// text, none beyond it). A negative length or a start before 1 is no part at all.
std::optional<std::string> Mid(const std::string& text, std::int64_t start, std::int64_t length) {
  if (start < 1 || length < 0) return std::nullopt;
  if (start > static_cast<std::int64_t>(text.size())) return std::string();
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

// The value that starts `offset` characters after `marker` and runs up to the next double
// quote, in UTF-8; nothing when there is no such value.
std::optional<std::string> CutValue(const std::string& content, const std::string& marker,
                                    std::int64_t offset) {
  const std::int64_t at = InStr(1, content, marker);
  const std::int64_t quote = InStr(at + offset, content, "\"");
  const auto value = Mid(content, at + offset, quote - at - offset);
  if (!value) return std::nullopt;
  return mdlID3::AnsiToUtf8(*value);
}

}  // namespace

SongInfo CutSongInfo(const std::string& content, bool withID3) {
  SongInfo info;
  const std::int64_t pathAt = InStr(1, content, "<song path=");
  const std::int64_t mp3At = InStr(1, content, ".mp3");
  // The address is taken as the bytes stand: it goes back to the network unchanged.
  if (const auto path = Mid(content, pathAt + 12, mp3At - pathAt - 8)) info.Mp3Address = *path;
  if (withID3 && pathAt != 0) {
    info.Artist = CutValue(content, "artist=", 8);
    info.Title = CutValue(content, "title=", 7);
  }
  return info;
}

}  // namespace modInternetFile
