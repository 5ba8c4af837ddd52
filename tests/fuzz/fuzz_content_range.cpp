// The readers of a site's sizes (Content-Range, Content-Length) on arbitrary text: a range
// taken is 0 <= first <= last < total, a size taken is above 0, and either is exactly the
// digits the text held, so that nothing but digits was read and no number wrapped.
#include <cstdint>
#include <string>
#include <string_view>

#include "download/continue_protocol.h"
#include "fuzz_invariant.h"

namespace {

// `text` with every run of digits written without its leading zeros, as std::to_string
// writes a number.
std::string WithoutLeadingZeros(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::size_t start = i;
    while (start + 1 < end && text[start] == '0') ++start;
    out.append(text.substr(start, end - start));
    i = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using fuzzutil::Require;

  if (const auto range = modMain::ParseContentRange(text)) {
    Require(range->First >= 0 && range->First <= range->Last && range->Last < range->Total,
            "a range is 0 <= first <= last < total");
    Require(WithoutLeadingZeros(text) == "bytes " + std::to_string(range->First) + "-" + std::to_string(range->Last) +
                                             "/" + std::to_string(range->Total),
            "a range is read from \"bytes FIRST-LAST/TOTAL\" and nothing else");
  }
  if (const auto total = modMain::ParseTotalSize(text)) {
    Require(*total > 0, "a song's size is above 0");
    Require(WithoutLeadingZeros(text) == std::to_string(*total), "a size is read from digits alone");
  }
  return 0;
}
