// DownloadURL against the stand-in site (which records the request it received), a tiny
// FTP server and a bare listener: which road a request takes, what reaches the server, what
// comes back, and that every way out closes its handles and lowers Downloading.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/download_url.h"
#include "platform/inet.h"
#include "support/loopback_listener.h"
#include "support/tiny_ftp_server.h"
#include "tools/standin-site/endless_site.h"
#include "tools/standin-site/standin_site.h"

using modInternetFile::DownloadURL;
using modInternetFile::Downloading;

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
constexpr const char* kUnchanged = "(unchanged)";
constexpr const char* kFilePath = "/files/data.bin";
constexpr const char* kFileType = "application/x-zorla-test";

// Every byte value, NUL included, in a pattern that does not repeat within a block.
std::string AllBytes(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return body;
}

struct Outcome {
  std::string body;
  int events = 0;  // how often the download ran the view's events
  std::string contentType = kUnchanged;
  std::string contentLength = kUnchanged;
};

class DownloadUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.Start());
    site_.SetFile(kFilePath, body_, kFileType);
    baseHandles_ = Platform::OpenInternetHandleCount();
    ASSERT_EQ(Downloading, 0);
  }
  void TearDown() override { Platform::SetInternetOpenFailsForTesting(false); }

  // Downloads and checks what must hold after every call.
  Outcome Download(const std::string& address, const std::string& query, std::int32_t blockSize = 1000) {
    Outcome out;
    modInternetFile::WorkflowView view;
    view.events = [&out] { ++out.events; };
    view.message = [](const std::string& text, Platform::MsgIcon, const std::string&) {
      ADD_FAILURE() << "a download showed \"" << text << "\"";
    };
    out.body = DownloadURL(address, out.contentType, out.contentLength, query, blockSize, view);
    EXPECT_EQ(Downloading, 0) << "Downloading stays raised after " << address;
    EXPECT_EQ(Platform::OpenInternetHandleCount(), baseHandles_) << "a handle was left open by " << address;
    return out;
  }

  std::string Url(const std::string& rest) const { return site_.BaseUrl() + rest; }

  StandinSite::Server site_;
  const std::string body_ = AllBytes(10000);
  std::size_t baseHandles_ = 0;
};

TEST_F(DownloadUrlTest, QueryChoosesTheRoadAndWhatTheServerIsAskedFor) {
  struct Case {
    const char* name;
    const char* rest;   // after the site's root
    const char* query;
    const char* target; // the request target the server received
  };
  const Case cases[] = {
      {"GET road: path, ?, query; the address's own query and fragment dropped", "files/data.bin?own=1#top",
       "q=blue", "/files/data.bin?q=blue"},
      {"GET road: the query is sent untrimmed, its spaces escaped", "files/data.bin", "  two words ",
       "/files/data.bin?%20%20two%20words%20"},
      {"GET road: query characters are not escaped", "files/data.bin", "a=1&b=x/y", "/files/data.bin?a=1&b=x/y"},
      {"a query of spaces is blank: the address is opened as it is", "files/data.bin?own=1", "   ",
       "/files/data.bin?own=1"},
      {"an empty query: the address is opened as it is", "files/data.bin", "", "/files/data.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.ClearRequests();
    const Outcome out = Download(Url(c.rest), c.query);
    EXPECT_TRUE(out.body == body_) << "body of " << out.body.size() << " bytes";
    EXPECT_EQ(out.contentType, kFileType);
    EXPECT_EQ(out.contentLength, "10000");
    const auto requests = site_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, c.target);
    const auto agent = requests[0].headers.find("User-Agent");
    ASSERT_NE(agent, requests[0].headers.end());
    EXPECT_EQ(agent->second, kAgent);
  }
}

TEST_F(DownloadUrlTest, FailuresGiveEmptyTextAndLeaveTheHeaderValuesAlone) {
  const TestSupport::RefusingPort closed;
  ASSERT_NE(closed.Port(), 0);
  const std::string nowhere = closed.BaseUrl() + "files/data.bin";
  struct Case {
    const char* name;
    std::string address;
    const char* query;
    bool openFails = false;
  };
  const Case cases[] = {
      {"the address cannot be split", "files/data.bin", "q=1"},
      {"a host longer than its buffer", "http://" + std::string(255, 'h') + "/files/data.bin", "q=1"},
      {"a path longer than its buffer", Url(std::string(1023, 'p')), ""},
      {"the internet handle cannot be opened", Url("files/data.bin"), "q=1", true},
      {"the connection fails (no host)", "file:///files/data.bin", "q=1"},
      {"the GET request cannot be sent (nothing listens)", nowhere, "q=1"},
      {"the direct open fails (nothing listens)", nowhere, ""},
      {"a gopher address ignores the query and is opened directly, a scheme not served",
       "gopher://127.0.0.1:" + std::to_string(site_.Port()) + "/files/data.bin", "q=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site_.ClearRequests();
    Platform::SetInternetOpenFailsForTesting(c.openFails);
    const Outcome out = Download(c.address, c.query);
    Platform::SetInternetOpenFailsForTesting(false);
    EXPECT_TRUE(out.body.empty()) << "body of " << out.body.size() << " bytes";
    EXPECT_EQ(out.contentType, kUnchanged);
    EXPECT_EQ(out.contentLength, kUnchanged);
    EXPECT_TRUE(site_.Requests().empty());
  }
}

TEST_F(DownloadUrlTest, BlockSizeOfZeroOrLessMakesTheRequestAndReadsNothing) {
  for (const std::int32_t blockSize : {0, -1, INT32_MIN}) {
    for (const char* query : {"", "q=1"}) {
      SCOPED_TRACE(std::to_string(blockSize) + " query \"" + query + "\"");
      site_.ClearRequests();
      const Outcome out = Download(Url("files/data.bin"), query, blockSize);
      EXPECT_TRUE(out.body.empty()) << "body of " << out.body.size() << " bytes";
      EXPECT_EQ(out.contentType, kFileType);
      EXPECT_EQ(out.contentLength, "10000");
      EXPECT_EQ(site_.RequestCount(kFilePath), 1);
    }
  }
}

TEST_F(DownloadUrlTest, TransferBrokenOffMidwayReturnsWhatArrivedShorterThanItsLength) {
  StandinSite::Fault fault;
  fault.dropAfterBytes = 3000;
  site_.SetFault(kFilePath, fault);
  for (const char* query : {"", "q=1"}) {
    SCOPED_TRACE(std::string("query \"") + query + "\"");
    const Outcome out = Download(Url("files/data.bin"), query, 512);
    EXPECT_TRUE(out.body == body_.substr(0, 3000)) << "body of " << out.body.size() << " bytes";
    EXPECT_GE(out.events, 6) << "events run after every block of at most 512 bytes";
    // How a caller tells: the body is shorter than the length the server announced.
    EXPECT_EQ(out.contentLength, "10000");
  }
}

// A body that goes on past the bound is not read to its end, and no part of it is taken for
// the whole; one just inside the bound comes back whole.
TEST_F(DownloadUrlTest, ABodyPastItsBoundGivesEmptyTextAndIsNotReadToItsEnd) {
  StandinSite::EndlessServer endless(StandinSite::Endless::Descriptor);  // offers 100 MiB, no length
  ASSERT_TRUE(endless.Start());
  for (const char* query : {"", "q=1"}) {
    SCOPED_TRACE(std::string("query \"") + query + "\"");
    const std::int64_t before = endless.BytesSent();
    const Outcome out = Download(endless.BaseUrl() + "big.bin", query, 65536);
    EXPECT_EQ(out.body.size(), 0u);
    EXPECT_EQ(out.contentType, "text/xml") << "the response was opened";
    const std::int64_t sent = endless.BytesSent() - before;
    EXPECT_GT(sent, static_cast<std::int64_t>(modInternetFile::kMaxDownloadBytes));
    EXPECT_LT(sent, std::int64_t{100} << 20) << "the body was read to its end";
  }

  const std::string inside = AllBytes(modInternetFile::kMaxDownloadBytes);
  site_.SetFile("/files/inside.bin", inside, kFileType);
  const Outcome whole = Download(Url("files/inside.bin"), "", 65536);
  EXPECT_TRUE(whole.body == inside) << "body of " << whole.body.size() << " bytes";
}

TEST_F(DownloadUrlTest, DownloadingReadsOneWhileTheCallersEventsRunBetweenBlocks) {
  site_.SetFile("/small.txt", "small");
  std::vector<std::int32_t> seen;
  std::string nestedBody;
  std::int32_t afterNested = -1;
  modInternetFile::WorkflowView view;
  view.events = [&] {
    seen.push_back(Downloading);
    if (nestedBody.empty()) {
      // A handler that downloads in the middle of a download.
      std::string type, length;
      nestedBody = DownloadURL(Url("small.txt"), type, length, "", 100, {});
      afterNested = Downloading;
    }
  };
  std::string type, length;
  const std::string body = DownloadURL(Url("files/data.bin"), type, length, "", 1000, view);

  EXPECT_TRUE(body == body_);
  // One run after each of the ten blocks of 1000 bytes (a read may bring fewer bytes).
  EXPECT_GE(seen.size(), 10u);
  EXPECT_EQ(seen, std::vector<std::int32_t>(seen.size(), 1));
  EXPECT_EQ(nestedBody, "small");
  EXPECT_EQ(afterNested, 1) << "the nested download lowered the indicator of the running one";
  EXPECT_EQ(Downloading, 0);
}

TEST_F(DownloadUrlTest, SecureAddressNeverGoesOutInClear) {
  // The first bytes of each connection to a bare listener: a TLS handshake starts with a
  // record of type 22, a request in clear with "GET".
  std::mutex mutex;
  std::vector<std::string> firstBytes;
  TestSupport::LoopbackListener listener([&](int fd) {
    std::string got;
    char buffer[16];
    while (got.size() < 3 && TestSupport::LoopbackListener::Readable(fd, 5000)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    std::lock_guard lock(mutex);
    firstBytes.push_back(got);
  });
  ASSERT_NE(listener.Port(), 0);
  const std::string secure = "https://127.0.0.1:" + std::to_string(listener.Port()) + "/files/data.bin";
  for (const char* query : {"q=1", ""}) {
    SCOPED_TRACE(std::string("query \"") + query + "\"");
    const Outcome out = Download(secure, query);
    EXPECT_TRUE(out.body.empty()) << "body of " << out.body.size() << " bytes";
  }
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(firstBytes.size(), 2u);
    for (const std::string& bytes : firstBytes) {
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 22u) << "not a TLS handshake: " << bytes;
    }
  }

  // The plain stand-in port, asked for over https: the request fails instead of being served.
  const std::string standin = "https://127.0.0.1:" + std::to_string(site_.Port()) + "/files/data.bin";
  const Outcome out = Download(standin, "q=1");
  EXPECT_TRUE(out.body.empty()) << "body of " << out.body.size() << " bytes";
  EXPECT_EQ(out.contentLength, kUnchanged);
  EXPECT_EQ(site_.RequestCount(kFilePath), 0);
}

TEST_F(DownloadUrlTest, FtpAddressIgnoresTheQueryAndIsOpenedAsItIs) {
  TestSupport::TinyFtpServer ftp({{"tune.bin", AllBytes(5000)}});
  ASSERT_NE(ftp.Port(), 0);
  const Outcome out = Download("ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/tune.bin", "q=1", 700);
  EXPECT_TRUE(out.body == AllBytes(5000)) << "body of " << out.body.size() << " bytes";
  // A response was opened; an FTP transfer has no HTTP headers to report.
  EXPECT_EQ(out.contentType, "");
  EXPECT_EQ(out.contentLength, "");
  const auto commands = ftp.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "RETR tune.bin"), commands.end());
  for (const std::string& command : commands) EXPECT_EQ(command.find("q=1"), std::string::npos) << command;
}

}  // namespace
