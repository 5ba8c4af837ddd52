// The response-head parser on arbitrary lines, fed as libcurl hands them over (each up to
// and with its line feed): a status is three digits or none, and a head never holds more
// than its limit.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_invariant.h"
#include "platform/inet_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Platform::ResponseHead head((data[0] & 1) != 0);
  const bool body = (data[0] & 2) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    head.Feed(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  if (body) head.BodyBegan();

  using fuzzutil::Require;
  const long status = head.Status();
  Require(status == 0 || (status >= 100 && status <= 999), "a status is three digits or none");
  Require(head.SawStatusLine() || (status == 0 && head.Headers().empty()), "no status line, no head");
  Require(head.Reason().find('\n') == std::string::npos, "a reason is one line");
  std::size_t held = head.Reason().size();
  std::size_t lengths = 0;
  for (const auto& [name, value] : head.Headers()) {
    held += name.size() + value.size();
    Require(name.find(':') == std::string::npos, "a header's name holds no colon");
    Require(head.Header(name) != nullptr, "every header is found by its name");
    if (name.size() == 14 && head.Header("Content-Length") == &value) ++lengths;
  }
  Require(held <= Platform::kMaxHeadBytes, "a head holds no more than its limit");
  Require(head.Broken() || head.Header("Content-Length", 1) == nullptr, "a sound head names one length");
  Require(lengths <= 1, "one Content-Length at most");
  return 0;
}
