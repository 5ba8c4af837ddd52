#include "download/continue_protocol.h"

#include <algorithm>
#include <limits>

namespace modMain {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// A decimal number of digits only: no sign, no space, and nothing that wraps, however many
// digits a site sends.
std::optional<std::int64_t> ParseCount(std::string_view text) {
  if (!AllDigits(text)) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (const char c : text) {
    const int digit = c - '0';
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  text.remove_prefix(kUnit.size());
  const std::size_t dash = text.find('-');
  const std::size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  // Each piece is digits only, so a second '-' or '/' (or "*" for an unknown size) fails it.
  const auto first = ParseCount(text.substr(0, dash));
  const auto last = ParseCount(text.substr(dash + 1, slash - dash - 1));
  const auto total = ParseCount(text.substr(slash + 1));
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::optional<std::int64_t> ParseTotalSize(std::string_view text) {
  const auto size = ParseCount(text);
  if (!size || *size <= 0) return std::nullopt;
  return size;
}

// A validator goes back to the server in a header line: CR, LF or any other control
// character in it would let the server (or whoever wrote the part's attribute) add lines of
// its own to the request.
bool IsSendableValidator(std::string_view validator) {
  if (validator.empty() || validator.size() > kMaxValidatorBytes) return false;
  return std::all_of(validator.begin(), validator.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E;
  });
}

std::string ChooseValidator(std::string_view etag, std::string_view lastModified) {
  // A weak ETag ("W/...") says only that two versions are alike, and If-Range takes none.
  const bool strongTag = etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
  if (strongTag && IsSendableValidator(etag)) return std::string(etag);
  if (IsSendableValidator(lastModified)) return std::string(lastModified);
  return {};
}

std::string ContinueHeaders(std::int64_t offset, std::string_view validator) {
  // Without a validator a range could append a newer version of the song to the part.
  if (offset <= 0 || !IsSendableValidator(validator)) return {};
  return "Range: bytes=" + std::to_string(offset) + "-\r\nIf-Range: " + std::string(validator);
}

ContinueAnswer JudgeContinueAnswer(std::int64_t offset, std::string_view status,
                                   std::string_view contentRange, std::string_view contentLength) {
  if (offset <= 0) return {ContinueVerdict::Whole, ParseTotalSize(contentLength)};
  if (status == "206") {
    const auto range = ParseContentRange(contentRange);
    // A body longer or shorter than the rest of the song would splice two versions.
    if (!range || range->First != offset || range->Last != range->Total - 1 ||
        ParseTotalSize(contentLength) != range->Total - offset) {
      return {ContinueVerdict::StartOver, std::nullopt};
    }
    return {ContinueVerdict::Rest, range->Total};
  }
  // A 416 (the part is no prefix of this song), or a piece the request did not ask for.
  if (status == "416" || !contentRange.empty()) return {ContinueVerdict::StartOver, std::nullopt};
  return {ContinueVerdict::Whole, ParseTotalSize(contentLength)};
}

std::optional<std::int32_t> ParseRetryAfter(std::string_view text, std::int32_t cap) {
  if (!AllDigits(text)) return std::nullopt;
  const std::int32_t limit = std::max(cap, 0);
  std::int32_t seconds = 0;
  // Counted up to the cap only: a site may send more digits than any integer holds.
  for (const char c : text) {
    const int digit = c - '0';
    if (seconds > (limit - digit) / 10) return limit;
    seconds = seconds * 10 + digit;
  }
  return std::min(seconds, limit);
}

}  // namespace modMain
