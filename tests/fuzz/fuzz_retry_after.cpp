// Retry-After on arbitrary text and caps: seconds only, never above the cap, and exactly the
// number the digits say where it is below it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "download/continue_protocol.h"
#include "fuzz_invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto cap = input.ConsumeIntegral<std::int32_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();

  using fuzzutil::Require;
  const auto seconds = modMain::ParseRetryAfter(text, cap);
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  Require(seconds.has_value() == digits, "a wait is given by digits alone");
  if (!seconds) return 0;
  const std::int64_t limit = std::max<std::int32_t>(cap, 0);
  Require(*seconds >= 0 && *seconds <= limit, "a wait is 0 to the cap");
  // Below 19 digits the number fits in 64 bits: the wait is exactly it, up to the cap.
  const std::size_t firstDigit = std::min(text.find_first_not_of('0'), text.size());
  const std::string significant = text.substr(firstDigit);
  const std::int64_t expected = significant.size() < 19 ? std::min<std::int64_t>(significant.empty() ? 0 : std::stoll(significant), limit) : limit;
  Require(*seconds == expected, "a wait is the number the digits say, up to the cap");
  return 0;
}
