// Locating a song through the server directories of dirs.dat, against the stand-in site.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/locator.h"
#include "download/server_dirs.h"
#include "download/texts.h"
#include "platform/inet.h"
#include "support/loopback_listener.h"
#include "support/view_recorder.h"
#include "tools/standin-site/standin_site.h"

namespace {

using Strings = std::vector<std::string>;

using DownloadTexts::kSorry;

class Locator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    folder.WriteDirs("one/\ntwo/\nthree/\n");
  }
  // Clears the forced session failure so that one test that sets it cannot make later tests fail
  // to connect.
  void TearDown() override { Platform::SetInternetOpenFailsForTesting(false); }

  // Artist and title come from the id, so song "7" is "Artist 7" by "Title 7", which the tests
  // compare with what LocateSong returns.
  void AddSong(const std::string& id, Strings dirs) {
    StandinSite::Song song;
    song.id = id;
    song.artist = "Artist " + id;
    song.title = "Title " + id;
    song.dirs = std::move(dirs);
    server.AddSong(song);
  }

  // With withID3 false, the found song's artist and title stay nullopt, as
  // WithoutTheID3OptionNothingIsCut checks.
  modInternetFile::SongInfo Locate(const std::string& pageAddress, bool withID3 = true) {
    return modMain::LocateSong(recorder.View(), server.BaseUrl(), pageAddress, withID3);
  }

  // Paths in the order the site received them; each is the directory, then "secm", the song id and
  // ".xml", e.g. "/one/secm1234.xml".
  Strings RequestedPaths() const {
    Strings paths;
    for (const auto& request : server.Requests()) paths.push_back(request.path);
    return paths;
  }

  StandinSite::Server server;
  TestSupport::TempAppFolder folder;
  TestSupport::ViewRecorder recorder;
};

// The song is known only under three/, so one/ and two/ miss first; each miss shows "Trying other
// server...", which makes two, before the third try finds it.
TEST_F(Locator, TriesEachDirectoryUntilOneKnowsTheSong) {
  AddSong("1234", {"three/"});

  const auto found = Locate(server.SongPageUrl("1234"));

  EXPECT_EQ(found.Mp3Address, server.Mp3Url("1234"));
  EXPECT_EQ(RequestedPaths(), (Strings{"/one/secm1234.xml", "/two/secm1234.xml", "/three/secm1234.xml"}));
  EXPECT_EQ(recorder.Seen("Getting HTML..."),
            (Strings{"Getting MP3 ID...", "Opening HTML...", "Searching MP3 Path...",
                     "Trying other server...", "Opening HTML...", "Searching MP3 Path...",
                     "Trying other server...", "Opening HTML...", "Searching MP3 Path..."}));
  EXPECT_EQ(recorder.CountOf("Trying other server..."), 2u);
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(found.Artist, "Artist 1234");
  EXPECT_EQ(found.Title, "Title 1234");
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

// The song is under one/ and three/; the first hit ends the loop, so three/ is never asked.
TEST_F(Locator, StopsAtTheFirstDirectoryThatKnowsTheSong) {
  AddSong("77", {"one/", "three/"});
  EXPECT_EQ(Locate(server.SongPageUrl("77")).Mp3Address, server.Mp3Url("77"));
  EXPECT_EQ(RequestedPaths(), Strings{"/one/secm77.xml"});
  EXPECT_EQ(recorder.CountOf("Trying other server..."), 0u);
}

TEST_F(Locator, WithoutTheID3OptionNothingIsCut) {
  AddSong("78", {"one/"});
  const auto found = Locate(server.SongPageUrl("78"), false);
  EXPECT_EQ(found.Mp3Address, server.Mp3Url("78"));
  EXPECT_EQ(found.Artist, std::nullopt);
  EXPECT_EQ(found.Title, std::nullopt);
}

// No directory knows the song: all three are asked and all miss, so the retry status appears three
// times, and the apology is shown while that status is still up, then the status drops to "None".
TEST_F(Locator, NoDirectoryKnowsTheSong) {
  AddSong("5", {"elsewhere/"});

  const auto found = Locate(server.SongPageUrl("5"));

  EXPECT_EQ(found.Mp3Address, "");
  EXPECT_EQ(found.Artist, std::nullopt);
  EXPECT_EQ(RequestedPaths().size(), 3u);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, kSorry);
  EXPECT_EQ(recorder.messages[0].title, "Zorla Rip v.1.0");
  EXPECT_EQ(recorder.messages[0].icon, Platform::MsgIcon::Error);
  EXPECT_EQ(recorder.messages[0].statusThen, "Trying other server...");
  EXPECT_EQ(recorder.CountOf("Trying other server..."), 3u);
  EXPECT_EQ(recorder.Status(), "None");
}

// With two directories and no session, each shows its own connection error under the short title;
// the apology comes last, and no request ever reaches the site.
TEST_F(Locator, WithoutASessionEveryDirectoryReportsTheConnectionError) {
  AddSong("9", {"one/"});
  folder.WriteDirs("one/\ntwo/\n");
  Platform::SetInternetOpenFailsForTesting(true);

  EXPECT_EQ(Locate(server.SongPageUrl("9")).Mp3Address, "");

  EXPECT_EQ(recorder.MessageTexts(), (Strings{"Error Trying Connection!", "Error Trying Connection!", kSorry}));
  EXPECT_EQ(recorder.messages[0].title, "ZorlaRip");
  EXPECT_EQ(recorder.messages[0].icon, Platform::MsgIcon::Error);
  EXPECT_EQ(recorder.messages[2].title, "Zorla Rip v.1.0");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(recorder.Status(), "None");
}

// A site that never answers is what failed, not the user's address: the apology names it.
TEST_F(Locator, ASiteThatCannotBeReachedIsNamedAfterTheApology) {
  // A port that refuses connections; a zero port would mean no port was obtained, and the test
  // could not mean anything.
  const TestSupport::RefusingPort down;
  ASSERT_NE(down.Port(), 0);
  const std::string siteUrl = down.BaseUrl();

  EXPECT_EQ(modMain::LocateSong(recorder.View(), siteUrl, siteUrl + "song.php?id=5", true).Mp3Address, "");

  EXPECT_EQ(recorder.MessageTexts(),
            Strings{kSorry + "\r\nThe site could not be reached (" + down.Host() + ": Connection refused)"});
  EXPECT_EQ(recorder.CountOf("Trying other server..."), 3u);
  EXPECT_EQ(recorder.Status(), "None");
}

// The song id is whatever follows the first "=", sent as it is.
TEST_F(Locator, SongIdAndDescriptorAddress) {
  struct Case {
    std::string dirs;
    std::string address;
    std::string requestedTarget;  // of the first directory
  };
  // The third case keeps every "=" and "&" after the first "=", and the fourth shows an empty
  // first line of dirs.dat is a directory of its own.
  const Case cases[] = {
      {"one/\n", "http://site/song.php?id=42", "/one/secm42.xml"},
      {"one/\n", "=4242", "/one/secm4242.xml"},
      {"one/\n", "a=b=c&d=e", "/one/secmb=c&d=e.xml"},
      {"\none/\n", "x=8", "/secm8.xml"},  // an empty entry puts "secm" right after the root
  };
  // Each case rewrites dirs.dat and clears requests and messages, so it checks only its own first
  // request and its own apology.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    folder.WriteDirs(c.dirs);
    server.ClearRequests();
    recorder.messages.clear();
    EXPECT_EQ(Locate(c.address).Mp3Address, "");
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests()[0].target, c.requestedTarget);
    EXPECT_EQ(recorder.MessageTexts(), Strings{kSorry});
  }
  // A space in the id is kept as it is, not encoded.
  EXPECT_EQ(modMain::SongIdOf("p?id=1 2"), "1 2");
}

// With no "=" the whole address, and with nothing after it "secm.xml", would be asked of
// every directory: the address is refused on the way a song not found ends, before any
// request.
TEST_F(Locator, AnAddressWithoutASongIdIsRefusedBeforeAnyRequest) {
  // The song exists under one/, so any refusal comes from the address: no "=", nothing after "=",
  // a bare id and an empty address.
  AddSong("42", {"one/"});
  for (const std::string& address : {server.BaseUrl() + "song.php", server.BaseUrl() + "song.php?id=",
                                     std::string("42"), std::string()}) {
    SCOPED_TRACE(address);
    recorder.messages.clear();
    recorder.statuses.clear();
    EXPECT_EQ(modMain::SongIdOf(address), "");
    EXPECT_EQ(Locate(address).Mp3Address, "");
    EXPECT_EQ(recorder.MessageTexts(), Strings{kSorry});
    EXPECT_EQ(recorder.Status(), "None");
  }
  // Checked after the loop, so none of the four addresses made a single request.
  EXPECT_TRUE(server.Requests().empty());
}

// An empty dirs.dat throws DownloadError with its own text and shows nothing through the view,
// leaving the message to whoever catches it.
TEST_F(Locator, AnEmptyDirsFileEndsThroughTheErrorPathBeforeAnyRequest) {
  folder.WriteDirs("");
  try {
    Locate(server.SongPageUrl("1"));
    FAIL() << "no error";
  } catch (const modMain::DownloadError& error) {
    EXPECT_EQ(std::string(error.what()), "'dirs.dat' lists no server directories");
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(recorder.messages.empty());
}

// A missing dirs.dat shows its message, calls the view's end-program hook exactly once and throws
// ProgramEnded.
TEST_F(Locator, AMissingDirsFileEndsTheProgramBeforeAnyRequest) {
  std::remove(folder.DirsDat().c_str());
  int ends = 0;
  recorder.onEndProgram = [&ends] { ++ends; };
  EXPECT_THROW(Locate(server.SongPageUrl("1")), modMain::ProgramEnded);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(recorder.MessageTexts(), Strings{"Couldn't find 'dirs.dat', please reinstall the software"});
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Locator, ClosingTheWindowEndsTheSearchQuietly) {
  AddSong("3", {"three/"});
  // The first event pump marks the window closed, so the search stops after the first directory
  // without a message or a retry status.
  recorder.onEvents = [this] { recorder.closed = true; };

  const auto found = Locate(server.SongPageUrl("3"));

  EXPECT_EQ(found.Mp3Address, "");
  EXPECT_EQ(RequestedPaths(), Strings{"/one/secm3.xml"});
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_NE(recorder.Status(), "Trying other server...");
}

// The loop keeps the directories it started with, even if dirs.dat changes meanwhile.
TEST_F(Locator, ChangingTheDirectoriesMidwayDoesNotDisturbTheLoop) {
  AddSong("4", {"three/"});
  // dirs.dat is emptied during the first try, yet all three directories are still asked and the
  // song under three/ is found.
  recorder.onEvents = [this] { folder.WriteDirs(""); };
  EXPECT_EQ(Locate(server.SongPageUrl("4")).Mp3Address, server.Mp3Url("4"));
  EXPECT_EQ(RequestedPaths().size(), 3u);
}

}  // namespace
