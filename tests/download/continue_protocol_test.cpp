// What the download takes from a site's headers to continue a part, and what it sends back.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "download/continue_protocol.h"

namespace continue_protocol_test {

using modMain::ContinueVerdict;

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// A size is taken only whole: a sign, a space, a unit or a number that wraps would make the
// transfer measure (or splice) by a size the site never gave.
TEST(ContinueProtocol, SizesAreTakenOnlyAsPlainDigitsThatFit) {
  const struct {
    const char* text;
    std::optional<std::int64_t> size;
  } rows[] = {
      {"1", 1},
      {"0004096", 4096},
      {"9223372036854775807", kMax64},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"+5", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1e6", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(modMain::ParseTotalSize(row.text), row.size) << '"' << row.text << '"';
}

TEST(ContinueProtocol, ContentRangesAreTakenOnlyWholeAndConsistent) {
  const struct {
    const char* text;
    std::optional<std::int64_t> first, last, total;  // nullopt: refused
  } rows[] = {
      {"bytes 10-99/100", 10, 99, 100},
      {"bytes 0-0/1", 0, 0, 1},
      {"bytes 0-9223372036854775806/9223372036854775807", 0, kMax64 - 1, kMax64},
      {"bytes 0-1/9223372036854775808", {}, {}, {}},
      {"bytes 10-100/100", {}, {}, {}},
      {"bytes 20-10/100", {}, {}, {}},
      {"bytes 10-99/*", {}, {}, {}},
      {"bytes */100", {}, {}, {}},
      {"bytes -1-99/100", {}, {}, {}},
      {"bytes 10-99/100/200", {}, {}, {}},
      {"bytes 10--99/100", {}, {}, {}},
      {"bytes 10 -99/100", {}, {}, {}},
      {"bytes 10-99/100x", {}, {}, {}},
      {"bytes 10/99-100", {}, {}, {}},
      {"items 10-99/100", {}, {}, {}},
      {"bytes ", {}, {}, {}},
      {"", {}, {}, {}},
  };
  for (const auto& row : rows) {
    const auto range = modMain::ParseContentRange(row.text);
    ASSERT_EQ(range.has_value(), row.first.has_value()) << row.text;
    if (!range) continue;
    EXPECT_EQ(range->First, *row.first) << row.text;
    EXPECT_EQ(range->Last, *row.last) << row.text;
    EXPECT_EQ(range->Total, *row.total) << row.text;
  }
}

// What goes back to the site in a header line is never a line of someone else's making.
TEST(ContinueProtocol, OnlyPrintableValidatorsOfBoundedLengthAreSent) {
  EXPECT_TRUE(modMain::IsSendableValidator(std::string(modMain::kMaxValidatorBytes, '~')));
  EXPECT_TRUE(modMain::IsSendableValidator(" "));
  for (const std::string& refused : {std::string(), std::string(modMain::kMaxValidatorBytes + 1, 'a'),
                                    std::string("\"v1\"\r\nX-Other: 1"), std::string("a\tb"),
                                    std::string("a\x7F"), std::string("caf\xC3\xA9"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(modMain::IsSendableValidator(refused)) << refused;
  }

  const struct {
    const char* etag;
    const char* lastModified;
    const char* chosen;
  } rows[] = {
      {"\"v1\"", "Mon, 14 Dec 2026 03:00:00 GMT", "\"v1\""},
      {"W/\"v1\"", "Mon, 14 Dec 2026 03:00:00 GMT", "Mon, 14 Dec 2026 03:00:00 GMT"},  // weak: no If-Range
      {"v1", "Mon, 14 Dec 2026 03:00:00 GMT", "Mon, 14 Dec 2026 03:00:00 GMT"},        // not quoted
      {"\"", "Mon, 14 Dec 2026 03:00:00 GMT", "Mon, 14 Dec 2026 03:00:00 GMT"},         // one quote only
      {"\"v1\r\nX: 1\"", "", ""},
      {"", "Mon, 14 Dec 2026\r\nX: 1", ""},
      {"", "", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(modMain::ChooseValidator(row.etag, row.lastModified), row.chosen) << row.etag;
}

TEST(ContinueProtocol, TheRestIsAskedForOnlyOfANamedVersion) {
  EXPECT_EQ(modMain::ContinueHeaders(4096, "\"v1\""), "Range: bytes=4096-\r\nIf-Range: \"v1\"");
  EXPECT_EQ(modMain::ContinueHeaders(kMax64, "x"), "Range: bytes=9223372036854775807-\r\nIf-Range: x");
  // Without a sendable validator a range could append another version to the part.
  EXPECT_EQ(modMain::ContinueHeaders(4096, ""), "");
  EXPECT_EQ(modMain::ContinueHeaders(4096, "\"v1\"\r\nX-Other: 1"), "");
  EXPECT_EQ(modMain::ContinueHeaders(0, "\"v1\""), "");
  EXPECT_EQ(modMain::ContinueHeaders(-1, "\"v1\""), "");
}

// A part of 400 bytes of a 1000-byte song is continued only by exactly bytes 400..999; any
// other answer either replaces the part (the whole song) or asks again, never splices.
TEST(ContinueProtocol, AnAnswerIsAppendedOnlyWhenItIsExactlyTheRest) {
  const struct {
    const char* name;
    std::int64_t offset;
    const char* status;
    const char* contentRange;
    const char* contentLength;
    ContinueVerdict verdict;
    std::optional<std::int64_t> total;
  } rows[] = {
      {"the rest", 400, "206", "bytes 400-999/1000", "600", ContinueVerdict::Rest, 1000},
      {"the song changed", 400, "200", "", "1200", ContinueVerdict::Whole, 1200},
      {"an error page", 400, "503", "", "", ContinueVerdict::Whole, std::nullopt},
      {"a fresh request", 0, "200", "", "1000", ContinueVerdict::Whole, 1000},
      {"a fresh request, no size", 0, "200", "", "", ContinueVerdict::Whole, std::nullopt},
      {"not to the end", 400, "206", "bytes 400-998/1000", "599", ContinueVerdict::StartOver, std::nullopt},
      {"from elsewhere", 400, "206", "bytes 300-999/1000", "700", ContinueVerdict::StartOver, std::nullopt},
      {"a body of another length", 400, "206", "bytes 400-999/1000", "700", ContinueVerdict::StartOver, std::nullopt},
      {"a body of no length", 400, "206", "bytes 400-999/1000", "", ContinueVerdict::StartOver, std::nullopt},
      {"no range", 400, "206", "", "600", ContinueVerdict::StartOver, std::nullopt},
      {"an unreadable range", 400, "206", "bytes 400-999/*", "600", ContinueVerdict::StartOver, std::nullopt},
      {"the part is no prefix", 400, "416", "bytes */1000", "", ContinueVerdict::StartOver, std::nullopt},
      {"a range with a 200", 400, "200", "bytes 400-999/1000", "600", ContinueVerdict::StartOver, std::nullopt},
  };
  for (const auto& row : rows) {
    const auto answer = modMain::JudgeContinueAnswer(row.offset, row.status, row.contentRange, row.contentLength);
    EXPECT_EQ(answer.Verdict, row.verdict) << row.name;
    EXPECT_EQ(answer.Total, row.total) << row.name;
  }
}

// A site decides how long the download waits, but never beyond the cap.
TEST(ContinueProtocol, RetryAfterIsSecondsUpToTheCap) {
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  const struct {
    const char* text;
    std::int32_t cap;
    std::optional<std::int32_t> seconds;
  } rows[] = {
      {"0", 60, 0},
      {"30", 60, 30},
      {"60", 60, 60},
      {"61", 60, 60},
      {"000007", 60, 7},
      {"99999999999999999999999999", 60, 60},
      {"2147483647", kMax32, kMax32},
      {"99999999999", kMax32, kMax32},
      {"10", 5, 5},
      {"3", 0, 0},
      {"3", -1, 0},
      {"Wed, 21 Oct 2026 07:28:00 GMT", 60, std::nullopt},
      {"", 60, std::nullopt},
      {"-1", 60, std::nullopt},
      {" 5", 60, std::nullopt},
      {"1.5", 60, std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(modMain::ParseRetryAfter(row.text, row.cap), row.seconds) << '"' << row.text << "\" cap " << row.cap;
}

}  // namespace continue_protocol_test
