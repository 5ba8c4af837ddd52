// The internet client against the stand-in site on loopback, faults included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inet.h"
#include "support/loopback_listener.h"
#include "support/site_host.h"
#include "tools/standin-site/endless_site.h"
#include "tools/standin-site/standin_site.h"

using namespace Platform;

namespace {

// Byte i is (7·i + i/256) mod 256. Within any 256-byte block the bytes are all different, and each
// block is shifted by one from the previous one (byte 0 is 0, byte 256 is 1). A dropped, doubled
// or moved block therefore shows as a mismatch.
std::string AllBytes(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return body;
}

// Records how ReadAll ended and the size of each successful read, so a test can check both the
// body and the block sizes.
struct ReadResult {
  std::string body;
  bool failed = false;        // a read returned false
  bool ended = false;         // a read returned true with 0 bytes
  std::vector<std::int32_t> sizes;
};

// Reads until a call fails, where n must then be 0, or until a call succeeds with 0 bytes. The
// 100000-read guard is far above the largest body here (about 1537 reads of 2048 for 3 MiB), so a
// body that never ends fails the test instead of hanging it.
ReadResult ReadAll(HINTERNET h, std::int32_t block = 2048) {
  ReadResult r;
  std::vector<char> buffer(static_cast<std::size_t>(block));
  for (int guard = 0; guard < 100000; ++guard) {
    // Starts at −1 so that a call which leaves n unwritten cannot pass for a 0-byte end.
    std::int32_t n = -1;
    if (!InternetReadFile(h, buffer.data(), block, n)) {
      EXPECT_EQ(n, 0);
      r.failed = true;
      return r;
    }
    if (n == 0) {
      r.ended = true;
      return r;
    }
    r.sizes.push_back(n);
    r.body.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ADD_FAILURE() << "the body never ended";
  return r;
}

std::string Header(HINTERNET h, std::int32_t level) {
  std::string buffer(255, ' ');
  std::int32_t length = 255, index = 0;
  if (!HttpQueryInfo(h, level, buffer, length, index)) return "<absent>";
  return buffer.substr(0, static_cast<std::size_t>(length));
}

// TearDown checks that the open-handle count is back to what it was before the session opened, so
// every test must close what it opens, or close a parent that closes it. The test hooks are reset
// so that their settings do not leak into the next test.
class InetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.Start());
    baseHandles_ = OpenInternetHandleCount();
    session_ = InternetOpen("ZorlaTest/1.0", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    ASSERT_NE(session_, 0u);
  }
  void TearDown() override {
    InternetCloseHandle(session_);
    EXPECT_EQ(OpenInternetHandleCount(), baseHandles_) << "a handle was left open";
    ResetTimeoutsForTesting();
    SetInternetOpenFailsForTesting(false);
  }
  HINTERNET Open(const std::string& path) {
    return InternetOpenUrl(session_, site_.BaseUrl() + path, "", INTERNET_FLAG_RELOAD, 0);
  }

  StandinSite::Server site_;
  HINTERNET session_ = 0;
  std::size_t baseHandles_ = 0;
};

TEST_F(InetTest, BodyArrivesWholeInBlocksOfAtMostTheAskedSize) {
  const std::string body = AllBytes(10000);
  site_.SetFile("/data.bin", body);
  const HINTERNET h = Open("data.bin");
  ASSERT_NE(h, 0u);
  // Headers can be queried right after the open, before any body byte has been read.
  EXPECT_EQ(Header(h, HTTP_QUERY_CONTENT_LENGTH), "10000");
  EXPECT_EQ(Header(h, HTTP_QUERY_CONTENT_TYPE), "application/octet-stream");
  EXPECT_EQ(Header(h, HTTP_QUERY_STATUS_CODE), "200");
  const ReadResult r = ReadAll(h);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.body, body);
  // Reads may return fewer bytes than asked, but never more.
  for (std::int32_t n : r.sizes) EXPECT_LE(n, 2048);
  // The end stays the end.
  char c;
  std::int32_t n = -1;
  // After the end, reads keep succeeding with 0 bytes instead of failing.
  EXPECT_TRUE(InternetReadFile(h, &c, 1, n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(InternetCloseHandle(h));

  // Exactly one request reached the server, so header queries and reads do not send new ones.
  const auto requests = site_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  auto agent = requests[0].headers.find("User-Agent");
  ASSERT_NE(agent, requests[0].headers.end());
  EXPECT_EQ(agent->second, "ZorlaTest/1.0");
}

// Far more than the client holds unread at a time: the transfer is held back and resumed
// many times over, and no byte may be lost, doubled or moved on the way.
TEST_F(InetTest, BodyManyTimesTheReadBufferArrivesByteForByte) {
  // The odd 77 bytes leave a partly filled last block. EXPECT_TRUE on the comparison prints only
  // the size on a mismatch, instead of dumping megabytes.
  const std::string body = AllBytes(3 * 1024 * 1024 + 77);
  site_.SetFile("/large.bin", body);
  const HINTERNET h = Open("large.bin");
  ASSERT_NE(h, 0u);
  const ReadResult r = ReadAll(h);
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(r.body == body) << r.body.size() << " bytes";
  InternetCloseHandle(h);
}

TEST_F(InetTest, EmptyAgentSendsNoUserAgentAndEveryOpenReachesTheServer) {
  // An empty agent string must leave the User-Agent header out altogether, not send it with an
  // empty value.
  const HINTERNET plain = InternetOpen("", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
  ASSERT_NE(plain, 0u);
  site_.SetFile("/a.txt", "abc", "text/plain");
  for (int i = 0; i < 2; ++i) {
    // Flags are 0 here, without INTERNET_FLAG_RELOAD, and the request count below must still be 2.
    const HINTERNET h = InternetOpenUrl(plain, site_.BaseUrl() + "a.txt", "", 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ReadAll(h).body, "abc");
    InternetCloseHandle(h);
  }
  EXPECT_EQ(site_.RequestCount("/a.txt"), 2);  // no cache answers in between
  for (const auto& req : site_.Requests()) EXPECT_EQ(req.headers.count("User-Agent"), 0u);
  InternetCloseHandle(plain);
}

TEST_F(InetTest, BodyWithoutContentLengthIsReadToItsEnd) {
  const std::string body = AllBytes(7000);
  site_.SetFile("/chunked.bin", body);
  // noContentLength makes the server send the body without a length, so the end is known only when
  // the transfer finishes; the length query then has nothing to return.
  StandinSite::Fault fault;
  fault.noContentLength = true;
  site_.SetFault("/chunked.bin", fault);
  const HINTERNET h = Open("chunked.bin");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Header(h, HTTP_QUERY_CONTENT_LENGTH), "<absent>");
  const ReadResult r = ReadAll(h);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.body, body);
  InternetCloseHandle(h);
}

TEST_F(InetTest, ErrorStatusGivesAHandleWithTheErrorPage) {
  // Each pass replaces the fault on the same path. No file is set for it, and the test expects the
  // body to be the site's error page, which carries "<h1>status</h1>".
  for (int status : {404, 500}) {
    StandinSite::Fault fault;
    fault.status = status;
    site_.SetFault("/missing.xml", fault);
    const HINTERNET h = Open("missing.xml");
    ASSERT_NE(h, 0u) << status;
    EXPECT_EQ(Header(h, HTTP_QUERY_STATUS_CODE), std::to_string(status));
    const ReadResult r = ReadAll(h);
    EXPECT_TRUE(r.ended);
    EXPECT_NE(r.body.find("<h1>" + std::to_string(status) + "</h1>"), std::string::npos);
    InternetCloseHandle(h);
  }
}

// Both framings are tried: with a Content-Length and without one. Either way the first 3000 bytes
// must all be delivered before a read reports the failure.
TEST_F(InetTest, DroppedConnectionDeliversWhatCameThenTheReadFails) {
  const std::string body = AllBytes(10000);
  site_.SetFile("/song.mp3", body);
  for (bool chunked : {false, true}) {
    StandinSite::Fault fault;
    fault.dropAfterBytes = 3000;
    fault.noContentLength = chunked;
    site_.SetFault("/song.mp3", fault);
    const HINTERNET h = Open("song.mp3");
    ASSERT_NE(h, 0u) << chunked;
    const ReadResult r = ReadAll(h);
    EXPECT_TRUE(r.failed) << chunked;
    EXPECT_EQ(r.body, body.substr(0, 3000)) << chunked;
    // Failure is final.
    char c;
    std::int32_t n = -1;
    // A later read still fails; the handle does not fall back to reporting a clean end.
    EXPECT_FALSE(InternetReadFile(h, &c, 1, n));
    InternetCloseHandle(h);
  }
}

TEST_F(InetTest, SlowDeliveryArrivesInPiecesAndWhole) {
  const std::string body = AllBytes(3000);
  site_.SetFile("/slow.bin", body);
  StandinSite::Fault fault;
  // The body comes as six 500-byte pieces with 40 ms between them; the whole body must still
  // arrive, with nothing lost at the gaps.
  fault.slowChunkBytes = 500;
  fault.slowDelayMs = 40;
  site_.SetFault("/slow.bin", fault);
  const HINTERNET h = Open("slow.bin");
  ASSERT_NE(h, 0u);
  const ReadResult r = ReadAll(h);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.body, body);
  InternetCloseHandle(h);

  // A read returns what has come instead of waiting to fill its block. The server sends the
  // first 500 bytes and then holds the rest back for a minute: reads that waited for more
  // would fail on the low-speed limit or bring more than those 500 bytes.
  fault.slowDelayMs = 60000;
  site_.SetFault("/slow.bin", fault);
  const HINTERNET held = Open("slow.bin");
  ASSERT_NE(held, 0u);
  std::string received;
  std::vector<char> buffer(2048);
  // Stops as soon as the first piece's 500 bytes are in. Every read up to then must succeed with
  // bytes, which shows a read returns what it has rather than waiting to fill 2048.
  while (received.size() < 500) {
    std::int32_t n = -1;
    ASSERT_TRUE(InternetReadFile(held, buffer.data(), 2048, n)) << "after " << received.size() << " bytes";
    ASSERT_GT(n, 0) << "after " << received.size() << " bytes";
    received.append(buffer.data(), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(received, body.substr(0, 500));
  InternetCloseHandle(held);
}

TEST_F(InetTest, StalledServerEndsInAFailedReadInsteadOfAHang) {
  // Shortened timeouts so that the stall ends within seconds; TearDown puts the defaults back.
  SetTimeoutsForTesting(5, 1);
  site_.SetFile("/stall.bin", AllBytes(2000));
  // The second piece would come a minute after the first, far beyond the low-speed limit
  // (one second, up to about seven with libcurl's averaging): only the limit ends the read
  // with a failure; a client without it would receive the whole body.
  StandinSite::Fault fault;
  fault.slowChunkBytes = 1000;
  fault.slowDelayMs = 60000;
  site_.SetFault("/stall.bin", fault);
  const HINTERNET h = Open("stall.bin");
  ASSERT_NE(h, 0u);
  const ReadResult r = ReadAll(h);
  EXPECT_TRUE(r.failed);
  // Exactly the first 1000-byte piece arrived before the failure.
  EXPECT_EQ(r.body.size(), 1000u);
  InternetCloseHandle(h);
}

// After a close, a read fails and writes 0 to n, a second close fails, and closing handle 0 fails
// too.
TEST_F(InetTest, ClosedHandlesFailAndClosingASessionClosesItsRequests) {
  site_.SetFile("/big.bin", AllBytes(50000));
  const HINTERNET h = Open("big.bin");
  ASSERT_NE(h, 0u);
  char buffer[2048];
  std::int32_t n = 0;
  ASSERT_TRUE(InternetReadFile(h, buffer, 2048, n));
  EXPECT_GT(n, 0);
  EXPECT_TRUE(InternetCloseHandle(h));
  EXPECT_FALSE(InternetReadFile(h, buffer, 2048, n));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(InternetCloseHandle(h));  // nothing is closed twice
  EXPECT_FALSE(InternetCloseHandle(0));

  // No separate close of `child` follows, yet TearDown's handle count must match, so closing
  // `other` must also have closed `child`.
  const HINTERNET other = InternetOpen("x", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
  const HINTERNET child = InternetOpenUrl(other, site_.BaseUrl() + "big.bin", "", 0, 0);
  ASSERT_NE(child, 0u);
  EXPECT_TRUE(InternetCloseHandle(other));
  EXPECT_FALSE(InternetReadFile(child, buffer, 2048, n));
  std::string value(255, ' ');
  std::int32_t length = 255, index = 0;
  EXPECT_FALSE(HttpQueryInfo(child, HTTP_QUERY_CONTENT_LENGTH, value, length, index));
}

TEST_F(InetTest, AddressesThatCannotBeUsedDoNotOpen) {
  // Each address is malformed, has an unusable host or port (99999 is above 65535), or uses a
  // scheme outside http.
  const std::string unusable[] = {
      "",
      "not a url",
      "http://[bad",
      "http://exa mple.com/",
      "http://127.0.0.1:99999/x",
      "file:///etc/passwd",    // not a scheme this client serves
      "gopher://127.0.0.1/1",  // nor this one
  };
  for (const std::string& url : unusable) {
    EXPECT_EQ(InternetOpenUrl(session_, url, "", INTERNET_FLAG_RELOAD, 0), 0u) << url;
  }
  // A null session handle cannot open anything, even a good address.
  EXPECT_EQ(InternetOpenUrl(0, site_.BaseUrl(), "", 0, 0), 0u);
}

TEST_F(InetTest, UnreachableServerDoesNotOpen) {
  // A port with nothing accepting on it; a port of 0 would mean it could not be set up, so the
  // test stops there.
  const TestSupport::RefusingPort gone;
  ASSERT_NE(gone.Port(), 0);
  const std::string url = gone.BaseUrl() + "x.xml";
  EXPECT_EQ(InternetOpenUrl(session_, url, "", 0, 0), 0u);
}

// What a user reads after the host's name when a request found no response; the hostile
// ones (a loop, another scheme, a head that never ends) end as failures, not hangs.
TEST_F(InetTest, AFailedOpenNamesTheHostAndTheReason) {
  const TestSupport::RefusingPort gone;
  ASSERT_NE(gone.Port(), 0);
  const std::string refused = gone.BaseUrl() + "x.xml";
  // The fault redirects "/loop" to itself, so following it never ends and must stop on the
  // redirect limit.
  site_.SetFault("/loop", {.redirectTo = site_.BaseUrl() + "loop"});
  site_.SetFault("/to-file", {.redirectTo = "file:///etc/passwd"});
  site_.SetFault("/to-gopher", {.redirectTo = "gopher://127.0.0.1/x"});
  StandinSite::EndlessServer endlessHead(StandinSite::Endless::Header);
  ASSERT_TRUE(endlessHead.Start());

  const std::string goneHost = gone.Host();
  const std::string siteHost = TestSupport::HostOf(site_.BaseUrl());
  // Each case gives the host with its port that the failure must name, and the reason text.
  // DescribeFailure must join them as "host: reason".
  const struct {
    const char* name;
    std::string url;
    std::string host;  // with its port: two local sites differ in nothing else
    std::string reason;
  } cases[] = {
      {"refused", refused, goneHost, "Connection refused"},
      {"redirect loop", site_.BaseUrl() + "loop", siteHost, "too many redirects"},
      // A refused redirect names where it led, or where it came from when that has no host.
      {"redirect to file:", site_.BaseUrl() + "to-file", siteHost, "redirected to an address whose scheme is not followed"},
      {"redirect to gopher:", site_.BaseUrl() + "to-gopher", "127.0.0.1:70", "redirected to an address whose scheme is not followed"},
      {"endless head", endlessHead.BaseUrl() + "x.xml", TestSupport::HostOf(endlessHead.BaseUrl()), "the response's head is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InternetOpenUrl(session_, c.url, "", 0, 0), 0u);
    const InternetFailure failure = InternetLastFailure();
    EXPECT_EQ(failure.Host, c.host);
    EXPECT_EQ(failure.Reason, c.reason);
    EXPECT_EQ(DescribeFailure(failure), c.host + ": " + c.reason);
  }
  // 100 MiB is the bound: staying under it shows the client stopped reading the head once it was
  // too large.
  EXPECT_LT(endlessHead.BytesSent(), std::int64_t{100} << 20) << "the endless head was read to its end";
}

TEST_F(InetTest, SpacesInTheAddressAreSentEscaped) {
  // The path holds spaces. The raw request target must carry them as %20, while the site's decoded
  // path matches the original.
  site_.SetFile("/dir a/secm1 2.xml", "<song path=\"x.mp3\"");
  const HINTERNET h = Open("dir a/secm1 2.xml");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ReadAll(h).body, "<song path=\"x.mp3\"");
  InternetCloseHandle(h);
  const auto requests = site_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/dir%20a/secm1%202.xml");
  EXPECT_EQ(requests[0].path, "/dir a/secm1 2.xml");
}

// Status and length must be those of final.bin's response, not of the redirect that led there.
TEST_F(InetTest, RedirectsAreFollowedAndHeadersAreTheFinalResponses) {
  site_.SetFile("/final.bin", AllBytes(1234));
  StandinSite::Fault fault;
  fault.redirectTo = site_.BaseUrl() + "final.bin";
  site_.SetFault("/moved.bin", fault);
  const HINTERNET h = Open("moved.bin");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Header(h, HTTP_QUERY_STATUS_CODE), "200");
  EXPECT_EQ(Header(h, HTTP_QUERY_CONTENT_LENGTH), "1234");
  EXPECT_EQ(ReadAll(h).body, AllBytes(1234));
  InternetCloseHandle(h);
}

// The hook is switched off again right away; TearDown also switches it off in case an assertion
// ends the test early.
TEST_F(InetTest, OpenFailureHookMakesSessionsFail) {
  SetInternetOpenFailsForTesting(true);
  EXPECT_EQ(InternetOpen("a", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0), 0u);
  SetInternetOpenFailsForTesting(false);
  const HINTERNET h = InternetOpen("a", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
  EXPECT_NE(h, 0u);
  InternetCloseHandle(h);
}

// The value needs its length plus a terminator of room; 255 bytes of room hold 254.
TEST_F(InetTest, HeaderQueryWritesValueAndTerminatorOrReportsTheRoomNeeded) {
  struct Case {
    std::size_t valueLength;
    bool fits;
  };
  for (const Case c : {Case{10, true}, Case{254, true}, Case{255, false}, Case{300, false}}) {
    const std::string type = "t/" + std::string(c.valueLength - 2, 'x');
    site_.SetFile("/typed", "body", type);
    const HINTERNET h = Open("typed");
    ASSERT_NE(h, 0u);
    std::string buffer(255, ' ');
    std::int32_t length = 255, index = 0;
    const bool ok = HttpQueryInfo(h, HTTP_QUERY_CONTENT_TYPE, buffer, length, index);
    EXPECT_EQ(ok, c.fits) << c.valueLength;
    // On success: length is the value's length without the terminator, a '\0' follows the value,
    // the buffer keeps its 255 size with the rest untouched, and index moves to 1.
    if (c.fits) {
      EXPECT_EQ(length, static_cast<std::int32_t>(c.valueLength));
      EXPECT_EQ(buffer.substr(0, c.valueLength), type);
      EXPECT_EQ(buffer[c.valueLength], '\0');
      EXPECT_EQ(buffer.size(), 255u);
      EXPECT_EQ(buffer.find_first_not_of(' ', c.valueLength + 1), std::string::npos);
      EXPECT_EQ(index, 1);
    } else {
      // On failure: length reports the room needed (value plus terminator), the buffer is left as
      // it was, and index stays 0.
      EXPECT_EQ(length, static_cast<std::int32_t>(c.valueLength + 1));
      EXPECT_EQ(buffer, std::string(255, ' '));
      EXPECT_EQ(index, 0);
    }
    InternetCloseHandle(h);
  }
}

// A request made from parts cannot be read before HttpSendRequest and can be sent only once. The
// site's reply echoes the decoded query, and the target on the wire has its space escaped.
TEST_F(InetTest, ConnectOpenAndSendMakeAGetRequest) {
  site_.SetFile("/search.php", "ignored");
  const HINTERNET connection =
      InternetConnect(session_, "127.0.0.1", site_.Port(), "", "", INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(connection, 0u);
  const HINTERNET request = HttpOpenRequest(connection, "GET", "/search.php?q=blue sky", "HTTP/1.1", "", {},
                                            INTERNET_FLAG_RELOAD, 0);
  ASSERT_NE(request, 0u);
  std::int32_t n = 0;
  char buffer[64];
  EXPECT_FALSE(InternetReadFile(request, buffer, 64, n));  // not sent yet
  ASSERT_TRUE(HttpSendRequest(request, "", ""));
  EXPECT_FALSE(HttpSendRequest(request, "", ""));  // once only
  const ReadResult r = ReadAll(request);
  EXPECT_TRUE(r.ended);
  EXPECT_NE(r.body.find("Search: blue sky"), std::string::npos);
  const auto requests = site_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/search.php?q=blue%20sky");
  // Closing the connection closes its request too, so the request's own close then fails.
  EXPECT_TRUE(InternetCloseHandle(connection));  // closes the request too
  EXPECT_FALSE(InternetCloseHandle(request));

  const HINTERNET ftp = InternetConnect(session_, "127.0.0.1", 21, "", "", INTERNET_SERVICE_FTP, 0, 0);
  ASSERT_NE(ftp, 0u);
  // An FTP connection refuses an HTTP request and gives handle 0.
  EXPECT_EQ(HttpOpenRequest(ftp, "GET", "/", "", "", {}, 0, 0), 0u);  // no HTTP on an FTP connection
  InternetCloseHandle(ftp);
}

}  // namespace
