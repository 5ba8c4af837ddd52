/*
 * Decides how a song's MP3 answers a Range request: the whole body (200), the rest from an offset
 * (206), or 416. Only "bytes=N-" qualifies, with N of at most 18 digits so that stoull cannot
 * overflow. It must also either lack If-Range or name the current strong ETag or exact date.
 */
#include "tools/standin-site/ranges.h"

namespace StandinSite {
namespace {

// If-Range takes a strong ETag or a date; a weak ETag never matches.
bool SameVersion(const std::string& ifRange, const std::string& etag, const std::string& lastModified) {
  if (ifRange.empty()) return true;
  if (!etag.empty() && ifRange == etag && etag.rfind("W/", 0) != 0) return true;
  return !lastModified.empty() && ifRange == lastModified;
}

}  // namespace

RangeAnswer AnswerRange(const std::string& range, const std::string& ifRange, std::size_t size,
                        const std::string& etag, const std::string& lastModified) {
  constexpr std::string_view kPrefix = "bytes=";
  RangeAnswer whole;
  if (range.compare(0, kPrefix.size(), kPrefix) != 0 || range.size() < kPrefix.size() + 2 || range.back() != '-')
    return whole;
  const std::string digits = range.substr(kPrefix.size(), range.size() - kPrefix.size() - 1);
  if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) return whole;
  if (!SameVersion(ifRange, etag, lastModified)) return whole;
  const std::size_t offset = std::stoull(digits);
  if (offset >= size) return {416, 0, "bytes */" + std::to_string(size)};
  return {206, offset, "bytes " + std::to_string(offset) + "-" + std::to_string(size - 1) + "/" + std::to_string(size)};
}

}  // namespace StandinSite
