#pragma once
// Continuing a part over HTTP: reading what a site says about the bytes it sends
// (Content-Range, Content-Length, the validators, Retry-After) and writing what a request
// for the rest of a part sends. Every text here comes from a site or from a part's
// attribute, and so is hostile: nothing is taken that does not parse whole. Only the
// standard library: no connection, no file, so that each parser can be fuzzed alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace modMain {

// The longest validator kept or sent; a longer one counts as none.
inline constexpr std::size_t kMaxValidatorBytes = 256;

// "bytes FIRST-LAST/TOTAL" of a Content-Range header: digits only, no overflow,
// 0 <= First <= Last < Total; nullopt otherwise.
struct ContentRange {
  std::int64_t First = 0;
  std::int64_t Last = 0;
  std::int64_t Total = 0;
};
std::optional<ContentRange> ParseContentRange(std::string_view text);

// A Content-Length as a song's size: digits only, above 0, no overflow; nullopt otherwise.
std::optional<std::int64_t> ParseTotalSize(std::string_view text);

// Whether `validator` may go into a request line: 1..kMaxValidatorBytes bytes, every byte
// printable ASCII (0x20..0x7E).
bool IsSendableValidator(std::string_view validator);

// The validator If-Range takes from an answer's headers: its strong ETag (quoted, not
// "W/"), else its Last-Modified; empty when neither is sendable.
std::string ChooseValidator(std::string_view etag, std::string_view lastModified);

// The request headers that ask for the rest of a part of `offset` bytes of the version
// `validator` names: "Range: bytes=<offset>-\r\nIf-Range: <validator>". Empty when offset
// <= 0 or the validator is not sendable (then the whole song is asked for).
std::string ContinueHeaders(std::int64_t offset, std::string_view validator);

// What an answer to a request (with ContinueHeaders(offset, ...) when offset > 0) means.
// The verdict reads the range only: an error status (4xx other than 416, 5xx) is Whole
// here, and the caller refuses it as it refuses any error page.
enum class ContinueVerdict {
  Rest,       // 206 with exactly the rest of the same version: append from `offset`
  Whole,      // the whole song (200, or any answer to a request without a range)
  StartOver,  // 416, a 206 that is not exactly the rest, or a range not asked for: the part
              // must not be spliced; ask again for the whole song
};
struct ContinueAnswer {
  ContinueVerdict Verdict = ContinueVerdict::Whole;
  std::optional<std::int64_t> Total;  // the whole song's size, when the answer gives it
};
// `status`: the status code's text ("206"); `contentRange`, `contentLength`: the headers
// as received (empty when absent).
ContinueAnswer JudgeContinueAnswer(std::int64_t offset, std::string_view status,
                                   std::string_view contentRange, std::string_view contentLength);

// A Retry-After header in seconds (delta-seconds only; an HTTP date or anything else gives
// nullopt), capped at `cap` seconds; a negative cap counts as 0.
std::optional<std::int32_t> ParseRetryAfter(std::string_view text, std::int32_t cap = 60);

}  // namespace modMain
