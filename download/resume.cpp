#include "download/resume.h"

namespace modMain {
namespace {

bool ReadNumber(const std::string& text, std::size_t& at, char end, std::int64_t& value) {
  const std::size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (at - start >= 18) return false;  // beyond any song's size
    value = value * 10 + (text[at++] - '0');
  }
  if (at == start) return false;
  if (end == '\0') return at == text.size();
  if (at >= text.size() || text[at] != end) return false;
  ++at;
  return true;
}

}  // namespace

// A validator goes back to the server in a header line: CR, LF or any other control
// character in it would let the server (or whoever wrote the attribute) add lines of its
// own to the request.
bool IsSendableValidator(std::string_view text) {
  if (text.empty() || text.size() > kMaxValidatorBytes) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

std::string RawHeader(Platform::HINTERNET hHttp, std::int32_t infoLevel) {
  std::string buffer(kMaxValidatorBytes + 1, '\0');
  std::int32_t length = static_cast<std::int32_t>(buffer.size());
  std::int32_t index = 0;
  if (!Platform::HttpQueryInfo(hHttp, infoLevel, buffer, length, index)) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

std::string ResponseValidator(Platform::HINTERNET hHttp) {
  const std::string tag = RawHeader(hHttp, Platform::HTTP_QUERY_ETAG);
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' && IsSendableValidator(tag)) return tag;
  const std::string date = RawHeader(hHttp, Platform::HTTP_QUERY_LAST_MODIFIED);
  return IsSendableValidator(date) ? date : std::string();
}

std::optional<ContentRange> ParseContentRange(const std::string& text) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.compare(0, kUnit.size(), kUnit) != 0) return std::nullopt;
  std::size_t at = kUnit.size();
  ContentRange range;
  if (!ReadNumber(text, at, '-', range.First) || !ReadNumber(text, at, '/', range.Last) ||
      !ReadNumber(text, at, '\0', range.Total)) {
    return std::nullopt;
  }
  if (range.First > range.Last || range.Last >= range.Total) return std::nullopt;
  return range;
}

}  // namespace modMain
