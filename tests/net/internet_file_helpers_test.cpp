#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "net/internet_file.h"
#include "platform/shell.h"
#include "support/test_desktop.h"
#include "tools/standin-site/standin_site.h"

using namespace modInternetFile;

namespace {

TEST(StripAtNull, CutsAtTheFirstNul) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {std::string("\0abc", 4), ""},
      {std::string("audio/mpeg\0   ", 14), "audio/mpeg"},
      {std::string("a\0b\0c", 5), "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripAtNull(c.in), c.out) << c.in;
}

TEST(FixPath, CollapsesRunsOfSeparators) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"C:\\\\song.mp3", "C:\\song.mp3"},
      {"a\\\\\\\\b", "a\\b"},
      {"\\\\server\\share", "\\server\\share"},  // no exception for the start
      {"C:\\music\\song.mp3", "C:\\music\\song.mp3"},
      {"/opt/zorlarip//dirs.dat", "/opt/zorlarip/dirs.dat"},
      {"//opt///a////b", "/opt/a/b"},
      {"a\\/\\/b", "a\\/\\/b"},  // only runs of the same separator
      {"", ""},
      {"song.mp3", "song.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(FixPath(c.in), c.out) << c.in;
}

TEST(ContentHeaders, ComeFromTheResponseOrAreEmpty) {
  StandinSite::Server site;
  ASSERT_TRUE(site.Start());
  site.SetFile("/f.mp3", std::string(5000, 'x'), "audio/mpeg");
  site.SetFile("/g.mp3", std::string(5000, 'x'), std::string(255, 'y'));
  StandinSite::Fault chunked;
  chunked.noContentLength = true;
  site.SetFault("/g.mp3", chunked);

  const auto session = Platform::InternetOpen("", Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
  const auto with = Platform::InternetOpenUrl(session, site.BaseUrl() + "f.mp3", "", 0, 0);
  const auto without = Platform::InternetOpenUrl(session, site.BaseUrl() + "g.mp3", "", 0, 0);
  ASSERT_NE(with, 0u);
  ASSERT_NE(without, 0u);
  EXPECT_EQ(GetContentLength(with), "5000");
  EXPECT_EQ(GetContentType(with), "audio/mpeg");
  EXPECT_EQ(GetContentLength(without), "");
  EXPECT_EQ(GetContentType(without), "");  // 255 bytes do not fit the buffer
  EXPECT_EQ(GetContentLength(0), "");
  Platform::InternetCloseHandle(with);
  Platform::InternetCloseHandle(without);
  EXPECT_EQ(GetContentLength(with), "");  // closed
  Platform::InternetCloseHandle(session);
}

// On the desktop of this process, whose MP3 player is a recorder.
TEST(LaunchFile, OpensTheFileWithTheDesktopsPlayerAndReportsNothing) {
  TestSupport::AdoptStartedPrograms();
  TestSupport::TestDesktop::OfProcess().TakeStarted();
  QTemporaryDir dir;
  const std::string song = dir.path().toStdString() + "/Artist - Title.mp3";
  std::ofstream(song) << "x";
  int events = 0;
  LaunchFile(song, [&events] { ++events; });
  LaunchFile(dir.path().toStdString() + "/absent.mp3");  // nothing to open, nothing said
  TestSupport::WaitForAllChildren();
  const std::vector<TestSupport::StartedProgram> started = TestSupport::TestDesktop::OfProcess().TakeStarted();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Name, "zr-player");
  EXPECT_EQ(started[0].Args, std::vector<std::string>{song});
  EXPECT_GE(events, 1);  // the start was waited for with the events running
}

}  // namespace
