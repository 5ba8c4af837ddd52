// Where the MP3 address, artist and title are cut from a descriptor (a pure rule), and how
// GetSongInfo fetches one from the stand-in site and passes each failure over.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "net/song_info.h"
#include "platform/inet.h"
#include "support/loopback_listener.h"
#include "support/peak_memory.h"
#include "support/view_recorder.h"
#include "tools/standin-site/endless_site.h"
#include "tools/standin-site/standin_site.h"

namespace {

const std::nullopt_t kKeep = std::nullopt;  // nothing cut: the window's box keeps its text

struct CutCase {
  const char* name;
  std::string body;
  bool id3;
  std::string result;
  std::optional<std::string> artist;  // UTF-8
  std::optional<std::string> title;
};

const CutCase kCutCases[] = {
    // "<song path=" at 2, ".mp3" at 17: the 7 characters 14..20; "artist=" at 23 with the
    // next quote at 38: the 7 characters 31..37.
    {"worked example", "x<song path=\"abc.mp3\" artist=\"Artist7\" title=\"Song\"", true, "abc.mp3",
     "Artist7", "Song"},
    {"mp3 before the marker gives no address",
     ".mp3 <song path=\"x.mp3\" artist=\"A\" title=\"T\"", true, "", "A", "T"},
    // No marker: the characters 12 to m + 3; artist and title are not looked for.
    {"no marker", "0123456789ABCDEFGH.mp3 artist=\"Z\" title=\"Y\"", true, "BCDEFGH.mp3", kKeep,
     kKeep},
    {"markers are case-sensitive", "<song path=\"x.MP3\" artist=\"A\" title=\"T\"", true, "", "A",
     "T"},
    // No "artist=": the artist runs from position 8 to the first quote at or after it.
    {"no artist marker", "<song path=\"u.mp3\" title=\"T\"", true, "u.mp3", "ath=", "T"},
    {"artist without a closing quote", "<song path=\"u.mp3\" title=\"T\" artist=", true, "u.mp3",
     kKeep, "T"},
    {"empty artist", "<song path=\"u.mp3\" artist=\"\" title=\"T\"", true, "u.mp3", "", "T"},
    {"ID3 option off", "<song path=\"u.mp3\" artist=\"A\" title=\"T\"", false, "u.mp3", kKeep, kKeep},
    {"Windows-1252 text", "<song path=\"u.mp3\" artist=\"Caf\xe9 \x80\" title=\"\x93Q\x94\"", true,
     "u.mp3", "Caf\xc3\xa9 \xe2\x82\xac", "\xe2\x80\x9cQ\xe2\x80\x9d"},
    {"empty body", "", true, "", kKeep, kKeep},
};

TEST(CutSongInfo, CutsAddressArtistAndTitle) {
  for (const CutCase& c : kCutCases) {
    SCOPED_TRACE(c.name);
    const modInternetFile::SongInfo info = modInternetFile::CutSongInfo(c.body, c.id3);
    EXPECT_EQ(info.Mp3Address, c.result);
    EXPECT_EQ(info.Artist, c.artist);
    EXPECT_EQ(info.Title, c.title);
  }
}

class SongInfo : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  void TearDown() override { Platform::SetInternetOpenFailsForTesting(false); }

  std::string Serve(const std::string& name, const std::string& body) {
    server.SetFile("/c/" + name, body, "text/xml");
    return server.BaseUrl() + "c/" + name;
  }

  StandinSite::Server server;
  TestSupport::ViewRecorder recorder;
};

TEST_F(SongInfo, FetchesAndCutsADescriptor) {
  const std::string address = Serve("secm1.xml", kCutCases[0].body);
  const auto info = modInternetFile::GetSongInfo(recorder.View(), address, true);
  EXPECT_EQ(info.Mp3Address, "abc.mp3");
  EXPECT_EQ(info.Artist, "Artist7");
  EXPECT_EQ(info.Title, "Song");
  EXPECT_EQ(recorder.Seen(), (std::vector<std::string>{"Opening HTML...", "Searching MP3 Path..."}));
  EXPECT_GE(recorder.eventRuns, 3);
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

TEST_F(SongInfo, ReadsALongDescriptorBlockByBlock) {
  StandinSite::Song song;
  song.id = "31";
  song.artist = "Long Artist";
  song.title = "Long Title";
  song.dirs = {"x/"};
  // The song element comes after three blocks of other content.
  song.descriptorBody = "<!--" + std::string(3 * 2048, '-') + "-->\n" +
                        StandinSite::BuildDescriptor(song, server.BaseUrl() + "mp3/31.mp3");
  server.AddSong(song);

  const auto info = modInternetFile::GetSongInfo(recorder.View(), server.DescriptorUrl("x/", "31"), true);
  EXPECT_EQ(info.Mp3Address, server.BaseUrl() + "mp3/31.mp3");
  EXPECT_EQ(info.Artist, "Long Artist");
  EXPECT_EQ(info.Title, "Long Title");
  EXPECT_GE(recorder.CountOf("Getting HTML..."), 1u);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto agent = requests[0].headers.find("User-Agent");
  ASSERT_NE(agent, requests[0].headers.end());
  EXPECT_EQ(agent->second, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
}

TEST_F(SongInfo, AnErrorPageOrADeadServerGivesNothingWithoutAMessage) {
  const TestSupport::RefusingPort dead;
  const std::string deadAddress = dead.BaseUrl() + "xml/secm1.xml";
  for (const std::string& address : {server.BaseUrl() + "nowhere/secm1.xml", deadAddress}) {
    SCOPED_TRACE(address);
    const auto info = modInternetFile::GetSongInfo(recorder.View(), address, true);
    EXPECT_EQ(info.Mp3Address, "");
    EXPECT_EQ(info.Artist, std::nullopt);
    EXPECT_EQ(info.Title, std::nullopt);
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(SongInfo, AnEndlessDescriptorCostsLittleMemoryAndGivesNothing) {
  StandinSite::EndlessServer endless(StandinSite::Endless::Descriptor);  // offers 100 MiB
  ASSERT_TRUE(endless.Start());
  TestSupport::PeakMemoryGrowth growth;
  ASSERT_TRUE(growth.Start()) << "this system cannot measure peak memory";

  const auto info = modInternetFile::GetSongInfo(recorder.View(), endless.BaseUrl() + "x/secm1.xml", true);

  EXPECT_LT(growth.Bytes(), std::int64_t{16} << 20);
  EXPECT_EQ(info.Mp3Address, "");
  EXPECT_EQ(info.Artist, std::nullopt);
  EXPECT_EQ(info.NotReached, std::nullopt) << "the server answered";
  EXPECT_GT(endless.BytesSent(), static_cast<std::int64_t>(modInternetFile::kMaxDescriptorBytes));
  EXPECT_LT(endless.BytesSent(), std::int64_t{100} << 20) << "the descriptor was read to its end";
  EXPECT_EQ(recorder.Status(), "Searching MP3 Path...");
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

TEST_F(SongInfo, AServerThatCannotBeReachedIsNamedWithTheReason) {
  const TestSupport::RefusingPort gone;
  ASSERT_NE(gone.Port(), 0);
  const std::string address = gone.BaseUrl() + "x/secm1.xml";

  const auto info = modInternetFile::GetSongInfo(recorder.View(), address, true);
  ASSERT_TRUE(info.NotReached.has_value());
  EXPECT_EQ(info.NotReached->Host, gone.Host());
  EXPECT_EQ(info.NotReached->Reason, "Connection refused");

  const auto answered = modInternetFile::GetSongInfo(recorder.View(), server.BaseUrl() + "none/secm1.xml", true);
  EXPECT_EQ(answered.NotReached, std::nullopt) << "a 404 page is an answer";
}

TEST_F(SongInfo, NoSessionShowsTheConnectionError) {
  const std::string address = Serve("secm5.xml", "<song path=\"u.mp3\" artist=\"A\" title=\"T\"");
  Platform::SetInternetOpenFailsForTesting(true);

  const auto info = modInternetFile::GetSongInfo(recorder.View(), address, true);

  EXPECT_EQ(info.Mp3Address, "");
  EXPECT_EQ(info.Artist, std::nullopt);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, "Error Trying Connection!");
  EXPECT_EQ(recorder.messages[0].title, "ZorlaRip");
  EXPECT_EQ(recorder.messages[0].icon, Platform::MsgIcon::Error);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(recorder.Status(), "Opening HTML...");
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

}  // namespace
