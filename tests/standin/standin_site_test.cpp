// The stand-in site, checked with an independent HTTP client (cpp-httplib's).
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tools/standin-site/standin_site.h"

using StandinSite::Fault;
using StandinSite::Server;
using StandinSite::Song;

namespace {

// Reads the four bytes starting at `at` as a big-endian unsigned 32-bit number, so bytes 00 00 00
// 03 give 3. Each char goes through unsigned char first, so a byte of 0x80 or more does not
// sign-extend into the upper bits. The caller must leave at least four bytes from `at`.
std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Walks the stream frame by frame, reading each header the way an MPEG decoder does.
TEST(Mp3Body, IsAChainOfValidLayer3FramesLedByAXingFrame) {
  // Zero frames checks a body that is only the leading Xing frame. 400 frames runs through many
  // changes of the padding bit.
  for (std::int32_t frames : {0, 1, 2, 400}) {
    const std::string body = StandinSite::BuildMp3Body(frames);
    std::size_t pos = 0;
    std::int32_t count = 0;
    // The walk stops once fewer than four bytes remain for a header, and `pos` must then sit
    // exactly at the body's end.
    while (pos + 4 <= body.size()) {
      const auto b = [&](std::size_t i) { return static_cast<unsigned char>(body[pos + i]); };
      ASSERT_EQ(b(0), 0xFF) << "frame " << count;
      ASSERT_EQ(b(1), 0xFB);              // sync, MPEG-1, Layer III, no CRC
      ASSERT_EQ(b(2) >> 4, 9);            // 128 kbit/s
      ASSERT_EQ((b(2) >> 2) & 3, 0);      // 44.1 kHz
      ASSERT_EQ(b(3) >> 6, 1);            // joint stereo
      // A Layer III frame is 144 * bitrate / sample rate bytes, plus one when the padding bit (bit
      // 1 of the third byte) is set. 144*128000/44100 is 417 in integer division, so each frame is
      // 417 or 418 bytes.
      const std::size_t size = 144 * 128000 / 44100 + ((b(2) >> 1) & 1);
      // Mp3FrameSize takes the frame's index counted from the Xing frame, which is index 0.
      EXPECT_EQ(size, static_cast<std::size_t>(StandinSite::Mp3FrameSize(count)));
      pos += size;
      ++count;
    }
    EXPECT_EQ(pos, body.size()) << frames;
    // The Xing frame comes in addition to the requested audio frames, so 0 requested gives one
    // frame.
    EXPECT_EQ(count, frames + 1);
    // 36 is the 4-byte header plus the 32 bytes of side info that an MPEG-1 stereo frame carries.
    EXPECT_EQ(body.substr(36, 4), "Xing");  // after the header and 32 bytes of side info
    // The flags word must be 3, and the next two words must hold the requested frame count and the
    // length of the whole body.
    EXPECT_EQ(BigEndian32(body, 40), 3u);
    EXPECT_EQ(BigEndian32(body, 44), static_cast<std::uint32_t>(frames));
    EXPECT_EQ(BigEndian32(body, 48), body.size());
  }
  // Padding keeps the average at the nominal rate.
  const std::string body = StandinSite::BuildMp3Body(999);
  // 1000 frames (999 plus Xing) of 1152 samples at 44100 Hz last about 26.12 s. Without padding
  // every frame would be 417 bytes, about 127.7 kbit/s, which falls outside the 0.1% tolerance.
  const double seconds = 1000 * 1152 / 44100.0;
  EXPECT_NEAR(body.size() * 8 / seconds, 128000.0, 128000.0 * 0.001);
}

// Each test gets a freshly started server and a client bound to its port. Song 4711 is registered
// with 50 frames under two descriptor directories.
class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test at once if the server cannot start.
    ASSERT_TRUE(site_.Start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", site_.Port());
    Song song;
    song.id = "4711";
    song.artist = "Null Route";
    song.title = "Three Way Handshake";
    // Descriptors exist only under these prefixes, so a request under "/xml/" must get a 404.
    song.dirs = {"songs/xml/", "media/v2/xml/"};
    song.frames = 50;
    site_.AddSong(song);
  }
  Server site_;
  std::unique_ptr<httplib::Client> client_;
};

// 1-based search as the song locator does it; 0 when absent.
std::size_t Pos(const std::string& text, const std::string& what, std::size_t from = 1) {
  // `from` is 1-based, so one is subtracted. From 0 wraps to npos and finds nothing. Example:
  // Pos("abc", "b") is 2.
  const std::size_t at = text.find(what, from - 1);
  return at == std::string::npos ? 0 : at + 1;
}

TEST_F(SiteTest, DescriptorExistsOnlyUnderTheSongsDirectoriesAndYieldsTheMarkers) {
  // DescriptorUrl joins the base URL, the directory and "secm<id>.xml", whether or not the song
  // lives there.
  EXPECT_EQ(site_.DescriptorUrl("xml/", "4711"), site_.BaseUrl() + "xml/secm4711.xml");
  auto missing = client_->Get("/xml/secm4711.xml");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // A 404 must not carry the descriptor's marker.
  EXPECT_EQ(missing->body.find("<song path="), std::string::npos);

  auto found = client_->Get("/media/v2/xml/secm4711.xml");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200);
  const std::string& d = found->body;
  const std::size_t p = Pos(d, "<song path="), m = Pos(d, ".mp3");
  ASSERT_GT(p, 0u);
  ASSERT_GT(m, p);
  // `<song path=` is 11 characters plus the opening quote, so the URL starts at 1-based p+12. It
  // runs through the end of ".mp3", which ends at m+3, giving a length of m-p-8.
  EXPECT_EQ(d.substr(p + 12 - 1, m - p - 8), site_.Mp3Url("4711"));
  // `artist=` is 7 characters plus the quote, so the value starts at a+8 and its closing quote is
  // searched from there.
  const std::size_t a = Pos(d, "artist="), q = Pos(d, "\"", a + 8);
  EXPECT_EQ(d.substr(a + 8 - 1, q - a - 8), "Null Route");
  // `title=` plus its quote is 7 characters, so the value starts at t+7.
  const std::size_t t = Pos(d, "title="), r = Pos(d, "\"", t + 7);
  EXPECT_EQ(d.substr(t + 7 - 1, r - t - 7), "Three Way Handshake");

  // Every GET is counted under its path, the 404 included.
  EXPECT_EQ(site_.RequestCount("/xml/secm4711.xml"), 1);
  EXPECT_EQ(site_.RequestCount("/media/v2/xml/secm4711.xml"), 1);
  EXPECT_EQ(site_.RequestCount("/songs/xml/secm4711.xml"), 0);
  // ClearRequests empties both the counts and the request log.
  site_.ClearRequests();
  EXPECT_EQ(site_.RequestCount("/xml/secm4711.xml"), 0);
  EXPECT_TRUE(site_.Requests().empty());
}

TEST_F(SiteTest, ServesTheMp3SongPageSearchAndFiles) {
  auto mp3 = client_->Get("/mp3/4711.mp3");
  ASSERT_TRUE(mp3);
  // BuildMp3Body depends only on the frame count, so the song's body equals a freshly built
  // 50-frame body.
  EXPECT_EQ(mp3->body, StandinSite::BuildMp3Body(50));
  EXPECT_EQ(mp3->body, site_.Mp3Body("4711"));
  EXPECT_EQ(mp3->get_header_value("Content-Length"), std::to_string(mp3->body.size()));
  EXPECT_EQ(mp3->get_header_value("Content-Type"), "audio/mpeg");

  auto page = client_->Get("/song.php?id=4711");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("Null Route - Three Way Handshake"), std::string::npos);
  EXPECT_EQ(site_.SongPageUrl("4711"), site_.BaseUrl() + "song.php?id=4711");

  auto hit = client_->Get("/search.php?q=handshake");
  // The lowercase query must find the title's "Handshake", and an unrelated word must find no song
  // link.
  auto miss = client_->Get("/search.php?q=polka");
  ASSERT_TRUE(hit && miss);
  EXPECT_NE(hit->body.find("song.php?id=4711"), std::string::npos);
  EXPECT_EQ(miss->body.find("song.php?id="), std::string::npos);

  // The file is registered under its decoded path, but the request sends the space as %20.
  site_.SetFile("/a b.txt", "spaced", "text/plain");
  auto spaced = client_->Get("/a%20b.txt");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->body, "spaced");
  // The log keeps both the raw target and the percent-decoded path.
  EXPECT_EQ(site_.Requests().back().target, "/a%20b.txt");
  EXPECT_EQ(site_.Requests().back().path, "/a b.txt");
}

TEST_F(SiteTest, FaultsApplyPerPathOrEverywhere) {
  Fault error;
  error.status = 503;
  // A fault with only a status set answers with that status and a body that names it.
  site_.SetFault("/mp3/4711.mp3", error);
  auto r = client_->Get("/mp3/4711.mp3");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_NE(r->body.find("503"), std::string::npos);

  Fault chunked;
  chunked.noContentLength = true;
  // A global fault applies only to paths that have no fault of their own.
  site_.SetGlobalFault(chunked);
  r = client_->Get("/mp3/4711.mp3");  // the path's own fault wins
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  r = client_->Get("/songs/xml/secm4711.xml");
  ASSERT_TRUE(r);
  // The chunked answer still carries the whole descriptor; only the framing changes.
  EXPECT_FALSE(r->has_header("Content-Length"));
  EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_NE(r->body.find("<song path="), std::string::npos);

  // ClearFaults removes both the per-path fault and the global one.
  site_.ClearFaults();
  r = client_->Get("/mp3/4711.mp3");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(site_.Mp3Body("4711").size()));
}

TEST_F(SiteTest, DroppedConnectionEndsTheBodyEarly) {
  // With Content-Length the body comes up short. With chunked framing the final chunk never
  // arrives.
  for (bool chunked : {false, true}) {
    Fault drop;
    drop.dropAfterBytes = 1000;
    drop.noContentLength = chunked;
    site_.SetFault("/mp3/4711.mp3", drop);
    std::string received;
    auto r = client_->Get("/mp3/4711.mp3", [&received](const char* data, size_t n) {
      received.append(data, n);
      return true;
    });
    // cpp-httplib's Get returns a false result when the transfer breaks off.
    EXPECT_FALSE(r) << chunked;  // the client sees the transfer break off
    // At most the 1000 bytes sent before the drop arrive, and they must be an exact prefix of the
    // real body.
    EXPECT_LE(received.size(), 1000u);
    EXPECT_EQ(received, site_.Mp3Body("4711").substr(0, received.size()));
  }
}

// A drop for the first answer only breaks exactly one: the one that took it, whether the
// fault was the path's own or every path's; the answers after it are whole.
TEST_F(SiteTest, ADropOnceIsSpentByTheFirstAnswerThatTakesIt) {
  const std::string body = site_.Mp3Body("4711");
  // The per-path case runs first. ClearFaults at the end of each pass lets the global case start
  // clean.
  for (const bool global : {false, true}) {
    SCOPED_TRACE(global ? "every path's" : "the path's own");
    Fault once;
    once.dropAfterBytes = 1000;
    once.dropOnce = true;
    if (global) {
      site_.SetGlobalFault(once);
    } else {
      site_.SetFault("/mp3/4711.mp3", once);
    }
    std::string received;
    EXPECT_FALSE(client_->Get("/mp3/4711.mp3", [&received](const char* data, size_t n) {
      received.append(data, n);
      return true;
    }));
    EXPECT_EQ(received, body.substr(0, 1000));
    // The faulted path is fetched twice around another path, so the fault must be spent, not just
    // skipped once.
    for (const char* path : {"/mp3/4711.mp3", "/songs/xml/secm4711.xml", "/mp3/4711.mp3"}) {
      const auto r = client_->Get(path);
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, 200) << path;
    }
    site_.ClearFaults();
  }
}

TEST_F(SiteTest, SlowDeliveryTakesItsTimeAndStopInterruptsIt) {
  site_.SetFile("/slow.bin", std::string(1000, 'x'));
  Fault slow;
  // 1000 bytes go out in four 250-byte pieces, and the three 50 ms pauses between them make the
  // fetch take at least 150 ms.
  slow.slowChunkBytes = 250;
  slow.slowDelayMs = 50;
  site_.SetFault("/slow.bin", slow);
  auto start = std::chrono::steady_clock::now();
  auto r = client_->Get("/slow.bin");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, std::string(1000, 'x'));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

  // A stalled delivery does not keep Stop waiting. Stop comes once the first piece is in,
  // so the server is inside the minute's pause before the second.
  slow.slowDelayMs = 60000;
  site_.SetFault("/slow.bin", slow);
  std::mutex mutex;
  std::condition_variable arrived;
  std::size_t received = 0;
  // The fetch runs on its own thread because Get blocks for the whole stalled delivery.
  std::thread fetch([&] {
    client_->Get("/slow.bin", [&](const char* /*data*/, size_t n) {
      {
        // The counter is shared with the waiting main thread, so it is updated under the mutex.
        std::lock_guard lock(mutex);
        received += n;
      }
      arrived.notify_all();
      return true;
    });
  });
  bool firstPieceIn = false;
  {
    std::unique_lock lock(mutex);
    // The 30-second bound keeps a missing first piece from hanging the test, and `firstPieceIn`
    // records whether a piece arrived.
    firstPieceIn = arrived.wait_for(lock, std::chrono::seconds(30), [&] { return received > 0; });
  }
  start = std::chrono::steady_clock::now();
  // Stop must cut the minute's pause short so that the fetch ends and the join returns.
  site_.Stop();
  fetch.join();
  EXPECT_TRUE(firstPieceIn);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_LE(received, 250u);  // the rest never came
}

// A held body stops after its first bytes, exactly there, and goes on whole once released;
// a server stopped meanwhile drops the connection instead of keeping Stop waiting.
TEST_F(SiteTest, AHeldBodyWaitsForItsReleaseOrTheStop) {
  const std::string body = site_.Mp3Body("4711");
  // Release runs first, because the stop pass leaves the server stopped.
  for (const bool release : {true, false}) {
    SCOPED_TRACE(release ? "released" : "stopped");
    Fault held;
    held.holdAfterBytes = 5000;
    site_.SetFault("/mp3/4711.mp3", held);
    std::mutex mutex;
    std::condition_variable arrived;
    std::string received;
    bool ok = false;
    std::thread fetch([&] {
      const auto r = client_->Get("/mp3/4711.mp3", [&](const char* data, size_t n) {
        {
          std::lock_guard lock(mutex);
          received.append(data, n);
        }
        arrived.notify_all();
        return true;
      });
      // `ok` is written on the fetch thread and read only after the join, which orders the two.
      ok = static_cast<bool>(r);
    });
    {
      std::unique_lock lock(mutex);
      // This wait has no timeout: the 5000 bytes must arrive before the hold.
      arrived.wait(lock, [&] { return received.size() >= 5000; });
      EXPECT_EQ(received, body.substr(0, 5000));
    }
    // The site says it holds the answer, for a test that acts once a transfer stands there.
    while (site_.HeldAnswers() != 1) std::this_thread::yield();
    if (release) {
      site_.Release();
    } else {
      site_.Stop();
    }
    fetch.join();
    EXPECT_EQ(site_.HeldAnswers(), 0);
    EXPECT_EQ(ok, release);
    EXPECT_EQ(received.size(), release ? body.size() : 5000u);
    EXPECT_EQ(received, body.substr(0, received.size()));
  }
}

TEST_F(SiteTest, RedirectFault) {
  Fault moved;
  // The fault's target is an absolute URL, and it comes back unchanged in Location.
  moved.redirectTo = site_.BaseUrl() + "mp3/4711.mp3";
  site_.SetFault("/old.mp3", moved);
  auto r = client_->Get("/old.mp3");
  ASSERT_TRUE(r);
  // The client does not follow the redirect, so the 302 itself is what the test sees.
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->get_header_value("Location"), site_.BaseUrl() + "mp3/4711.mp3");
}

// A song's MP3 answers a range itself: the rest of the body for its own version, the whole
// body for another (a weak ETag matching nothing), 416 past the end, the whole body for a
// server that takes no ranges; nothing else is cut.
TEST_F(SiteTest, TheSongsMp3AnswersRangesForItsOwnVersion) {
  // 4712 has a strong ETag and a date. 4713 has only a weak ETag. 4714 copies 4712 but gets the
  // ignoreRanges fault before it is added.
  Song song;
  song.id = "4712";
  song.frames = 50;
  song.etag = "\"v1\"";
  song.lastModified = "Sun, 13 Dec 2026 10:00:00 GMT";
  site_.AddSong(song);
  Song weak = song;
  weak.id = "4713";
  weak.etag = "W/\"v1\"";
  weak.lastModified.clear();
  site_.AddSong(weak);
  const std::string body = site_.Mp3Body("4712");
  const std::string size = std::to_string(body.size());
  Fault noRanges;
  noRanges.ignoreRanges = true;
  site_.SetFault("/mp3/4714.mp3", noRanges);
  Song ignoring = song;
  ignoring.id = "4714";
  site_.AddSong(ignoring);

  // Each row is one request with the status and body offset it expects. The 416 row's offset is
  // the body size, so its body is empty. The bounded range bytes=100-199 gets the whole body with
  // 200.
  const struct {
    const char* id;
    std::string range, ifRange;
    int status;
    std::size_t from;  // the body sent starts here
    std::string contentRange;
  } rows[] = {
      {"4712", "bytes=100-", "", 206, 100, "bytes 100-" + std::to_string(body.size() - 1) + "/" + size},
      {"4712", "bytes=100-", "\"v1\"", 206, 100, "bytes 100-" + std::to_string(body.size() - 1) + "/" + size},
      {"4712", "bytes=100-", song.lastModified, 206, 100, "bytes 100-" + std::to_string(body.size() - 1) + "/" + size},
      {"4712", "bytes=100-", "\"v0\"", 200, 0, ""},
      {"4712", "bytes=" + size + "-", "\"v1\"", 416, body.size(), "bytes */" + size},
      {"4712", "bytes=100-199", "", 200, 0, ""},
      {"4713", "bytes=100-", "W/\"v1\"", 200, 0, ""},
      {"4714", "bytes=100-", "\"v1\"", 200, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.id) + " " + row.range + " " + row.ifRange);
    httplib::Headers headers{{"Range", row.range}};
    // A row with no If-Range sends the range unconditionally.
    if (!row.ifRange.empty()) headers.emplace("If-Range", row.ifRange);
    auto r = client_->Get((std::string("/mp3/") + row.id + ".mp3").c_str(), headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, row.status);
    EXPECT_EQ(r->get_header_value("Content-Range"), row.contentRange);
    // EXPECT_TRUE on `==` reports a mismatch without printing both MP3 bodies.
    EXPECT_TRUE(r->body == body.substr(row.from));
    // Every answer carries the song's own ETag, whether 206, 200 or 416. 4714 copies 4712's ETag.
    EXPECT_EQ(r->get_header_value("ETag"), std::string(row.id) == "4713" ? weak.etag : song.etag);
  }
}

}  // namespace
