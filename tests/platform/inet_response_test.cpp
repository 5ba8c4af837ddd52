// The response-head parser from a table of heads as libcurl hands them over, no network.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/inet_response.h"

using Platform::ResponseHead;

namespace {

constexpr const char* kAbsent = "<absent>";

// A row is positional, so its braces in kRows must follow this field order: name, lines,
// followRedirects, bodyBegins, then the answers sawStatusLine, final, broken, status, reason,
// headers, lookups.
struct Row {
  const char* name;
  std::vector<std::string> lines;
  // Passed to the ResponseHead constructor; the two "302 with Location" rows differ only here, and
  // that decides whether the 302 is final or the parser waits for a further head.
  bool followRedirects = true;
  // Makes the test call BodyBegan() after the last line; the FTP rows show this is what turns a
  // head without any status line into a final one.
  bool bodyBegins = false;  // body bytes flow after the lines
  // The answers.
  bool sawStatusLine = true;
  bool final = true;
  bool broken = false;
  // Expected 0 when no usable status code was read, while the reason is still taken from the line,
  // as the "X" rows show.
  long status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  // Header look-ups by a name spelled as the caller spells it: the value, or kAbsent.
  std::vector<std::pair<std::string, std::string>> lookups;
};

// The expected headers come as received: original spelling, in order, and only from the last head.
// In the redirect row, the 301's Location and Content-Length are gone and their lookups come back
// absent.
const Row kRows[] = {
    {"100 Continue, then 200: the 200 is final",
     {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"Content-Length", "5"}}, {}},
    {"100 Continue alone is not final",
     {"HTTP/1.1 100 Continue\r\n", "\r\n"}, true, false, true, false, false, 100, "Continue", {}, {}},
    {"301 and 302 with Location followed: the final head is the last one",
     {"HTTP/1.1 301 Moved Permanently\r\n", "Location: /b\r\n", "Content-Length: 0\r\n", "\r\n",
      "HTTP/1.1 302 Found\r\n", "Location: /c\r\n", "\r\n",
      "HTTP/1.1 200 OK\r\n", "Content-Type: audio/mpeg\r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"Content-Type", "audio/mpeg"}},
     {{"Location", kAbsent}, {"Content-Length", kAbsent}}},
    {"302 with Location while the client follows it: wait for the next head",
     {"HTTP/1.1 302 Found\r\n", "Location: /c\r\n", "\r\n"},
     true, false, true, false, false, 302, "Found", {{"Location", "/c"}}, {}},
    {"302 with Location when redirects are not followed: final",
     {"HTTP/1.1 302 Found\r\n", "Location: /c\r\n", "\r\n"},
     false, false, true, true, false, 302, "Found", {{"Location", "/c"}}, {}},
    {"302 without Location: nothing to follow, final",
     {"HTTP/1.1 302 Found\r\n", "Content-Length: 0\r\n", "\r\n"},
     true, false, true, true, false, 302, "Found", {{"Content-Length", "0"}}, {}},
    {"HTTP/2 200 without a reason phrase",
     {"HTTP/2 200\r\n", "content-length: 3\r\n", "\r\n"},
     true, false, true, true, false, 200, "", {{"content-length", "3"}}, {{"Content-Length", "3"}}},
    {"an error status is a final response with its reason",
     {"HTTP/1.0 404 Not Found\r\n", "\r\n"}, true, false, true, true, false, 404, "Not Found", {}, {}},
    {"a folded header line continues the previous value",
     {"HTTP/1.1 200 OK\r\n", "X-Note: first\r\n", "  second part\r\n", "\tthird\r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"X-Note", "first second part third"}}, {}},
    {"a line without a colon is passed over",
     {"HTTP/1.1 200 OK\r\n", "garbage line\r\n", "A: 1\r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"A", "1"}}, {}},
    {"two equal Content-Length lines: one length",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 42\r\n", "content-length:  42 \r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"Content-Length", "42"}}, {}},
    {"a list of equal lengths: one length",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 42, 42\r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"Content-Length", "42"}}, {}},
    {"two different Content-Length lines: a broken response",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 42\r\n", "Content-Length: 43\r\n"},
     true, false, true, false, true, 200, "OK", {{"Content-Length", "42"}}, {}},
    {"a list of different lengths: a broken response",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 42, 7\r\n"},
     true, false, true, false, true, 200, "OK", {}, {}},
    {"header names in any letter case",
     {"HTTP/1.1 200 OK\r\n", "CONTENT-TYPE: text/xml\r\n", "location: /x\r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"CONTENT-TYPE", "text/xml"}, {"location", "/x"}},
     {{"Content-Type", "text/xml"}, {"LOCATION", "/x"}, {"content-length", kAbsent}}},
    {"trailers after the final head change nothing",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "X-Checksum: 1\r\n", "\r\n"},
     true, false, true, true, false, 200, "OK", {{"Transfer-Encoding", "chunked"}}, {}},
    {"a status of four digits is no status",
     {"HTTP/1.1 2000 OK\r\n", "\r\n"}, true, false, true, true, false, 0, "OK", {}, {}},
    {"a signed, partly numeric or 0-led status is no status",
     {"HTTP/1.1 -20 X\r\n", "\r\n", "HTTP/1.1 +20 X\r\n", "\r\n", "HTTP/1.1 20x X\r\n", "\r\n",
      "HTTP/1.1 099 X\r\n", "\r\n"},
     true, false, true, true, false, 0, "X", {}, {}},
    {"an FTP server's replies: no status line, no headers, not final",
     {"220 (FTP server ready)\r\n", "331 Please specify the password.\r\n", "230 Login successful.\r\n",
      "257 \"/\" is the current directory\r\n", "229 Entering Extended Passive Mode (|||40123|)\r\n",
      "200 Switching to Binary mode.\r\n", "213 1234\r\n", "Content-Length: 1234\r\n",
      "150 Opening BINARY mode data connection for song.mp3 (1234 bytes).\r\n"},
     true, false, false, false, false, 0, "", {}, {{"Content-Length", kAbsent}}},
    {"an FTP file whose bytes flow: final, still without a status line",
     {"220 (FTP server ready)\r\n", "213 1234\r\n", "150 Opening BINARY mode data connection.\r\n"},
     true, true, false, true, false, 0, "", {}, {}},
};

// Every row gets a fresh ResponseHead, so no state carries over from one row to the next;
// SCOPED_TRACE puts the row's name on any failure inside the loop.
TEST(ResponseHead, AnswersEveryRowOfTheTable) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ResponseHead head(row.followRedirects);
    // Lines go in exactly as listed, each with its own CRLF; an empty "\r\n" entry is the blank
    // line that ends a head.
    for (const std::string& line : row.lines) head.Feed(line);
    if (row.bodyBegins) head.BodyBegan();
    EXPECT_EQ(head.SawStatusLine(), row.sawStatusLine);
    EXPECT_EQ(head.Final(), row.final);
    EXPECT_EQ(head.Broken(), row.broken);
    EXPECT_EQ(head.Status(), row.status);
    EXPECT_EQ(head.Reason(), row.reason);
    // Compared as a whole vector: missing, extra or reordered pairs all fail. For example, the
    // "two equal Content-Length lines" row expects a single pair.
    EXPECT_EQ(head.Headers(), row.headers);
    for (const auto& [name, expected] : row.lookups) {
      const std::string* value = head.Header(name);
      // The trailing `<< name` says which lookup of the row failed.
      EXPECT_EQ(value == nullptr ? std::string(kAbsent) : *value, expected) << name;
    }
  }
}

// The index counts matches of the name in any letter case: "Set-Cookie" is occurrence 0,
// "set-cookie" is occurrence 1, and the X line between them is not counted. Index 2 is past the
// last match and gives null.
TEST(ResponseHead, OccurrencesOfAHeaderAreCountedFromZero) {
  ResponseHead head(true);
  for (const char* line : {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1\r\n", "X: y\r\n", "set-cookie: b=2\r\n", "\r\n"})
    head.Feed(line);
  ASSERT_NE(head.Header("Set-Cookie", 0), nullptr);
  EXPECT_EQ(*head.Header("Set-Cookie", 0), "a=1");
  ASSERT_NE(head.Header("Set-Cookie", 1), nullptr);
  EXPECT_EQ(*head.Header("Set-Cookie", 1), "b=2");
  EXPECT_EQ(head.Header("Set-Cookie", 2), nullptr);
}

// A head is a few hundred bytes; one that never ends must not be held whole.
TEST(ResponseHead, AHeadThatGoesOnPastItsLimitIsRefusedAndNotHeld) {
  // Each padding line is 7 + 1000 + 2 = 1009 bytes.
  const std::string line = "X-Pad: " + std::string(1000, 'a') + "\r\n";
  // Two ways to overrun the limit are tried: many ordinary lines whose sum passes it, and a single
  // line that is longer than the limit on its own.
  for (const bool oneLongLine : {false, true}) {
    SCOPED_TRACE(oneLongLine ? "one long line" : "many lines");
    ResponseHead head(true);
    head.Feed("HTTP/1.1 200 OK\r\n");
    std::size_t fed = 0;
    if (oneLongLine) {
      head.Feed("X-Long: " + std::string(Platform::kMaxHeadBytes, 'b') + "\r\n");
    } else {
      // Stops at the first time fed exceeds kMaxHeadBytes, so at least kMaxHeadBytes + 1 header
      // bytes have been fed (status line not counted).
      for (; fed <= Platform::kMaxHeadBytes; fed += line.size()) head.Feed(line);
    }
    EXPECT_TRUE(head.TooLarge());
    EXPECT_TRUE(head.Broken());
    // No blank line was ever fed, and a refused head must not be reported as final either.
    EXPECT_FALSE(head.Final());
    std::size_t held = 0;
    // Only names and values are summed, without separators. Staying within the limit shows the
    // parser stopped storing, instead of keeping everything and merely flagging it.
    for (const auto& [name, value] : head.Headers()) held += name.size() + value.size();
    EXPECT_LE(held, Platform::kMaxHeadBytes);
  }
  // Just under the limit is still a head.
  ResponseHead head(true);
  head.Feed("HTTP/1.1 200 OK\r\n");
  // The whole head is 17 + (8 + kMaxHeadBytes − 100 + 2) + 2 = kMaxHeadBytes − 71 bytes, so it is
  // within the limit even when the status line and blank line count.
  head.Feed("X-Long: " + std::string(Platform::kMaxHeadBytes - 100, 'b') + "\r\n");
  head.Feed("\r\n");
  EXPECT_FALSE(head.Broken());
  EXPECT_TRUE(head.Final());
}

}  // namespace
