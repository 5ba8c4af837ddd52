#pragma once
// Continuing a part: the validator that ties the part to the version of the song it holds,
// kept with the part, and the reading of a ranged answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/inet.h"

namespace modMain {

// The longest validator kept; a longer one counts as none.
inline constexpr std::size_t kMaxValidatorBytes = 256;

// The validator of the answer `hHttp`, as If-Range takes it: its strong ETag, else its
// Last-Modified date; empty when it has neither (a weak ETag cannot go in If-Range), or
// when the text is not one a header line can carry.
std::string ResponseValidator(Platform::HINTERNET hHttp);

// Whether `validator` may go into a request line: 1..kMaxValidatorBytes bytes, every byte
// printable ASCII.
bool IsSendableValidator(std::string_view validator);

// "bytes FIRST-LAST/TOTAL" of a Content-Range header.
struct ContentRange {
  std::int64_t First = 0;
  std::int64_t Last = 0;
  std::int64_t Total = 0;
};
std::optional<ContentRange> ParseContentRange(const std::string& text);

// One response header exactly as sent (no conversion of its bytes); empty when absent or
// longer than kMaxValidatorBytes.
std::string RawHeader(Platform::HINTERNET hHttp, std::int32_t infoLevel);

}  // namespace modMain
