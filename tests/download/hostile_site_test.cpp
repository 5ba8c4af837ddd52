// The download command, as the window runs it through its view, against the stand-in site
// played as a hostile or broken site: each way ends with its message, nothing is written
// outside the folder the user chose or under a name the user did not give, and an endless
// descriptor costs little memory.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/download_command.h"
#include "download/texts.h"
#include "platform/inet.h"
#include "support/peak_memory.h"
#include "support/site_host.h"
#include "support/view_recorder.h"
#include "tools/standin-site/hostile_songs.h"

namespace {

using StandinSite::Hostile;
using Strings = std::vector<std::string>;

using DownloadTexts::kSorry;

struct HostileRow {
  Hostile way;
  modMain::CommandEnd end;
  std::string message;  // the one message shown; "" when the song was saved and reported
  bool wholeMessage;    // the message is all of it, not only its start
};

// Every file under `root`, relative to it.
Strings FilesUnder(const std::filesystem::path& root) {
  Strings files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    files.push_back(std::filesystem::relative(entry.path(), root).string());
  return files;
}

TEST(HostileSite, EachWayEndsWithItsMessageAndWritesOnlyWhereTheUserSaid) {
  // "<host>": the site's, with the port it listens on.
  const std::string tooMany = "Error Trying Connection!\r\n<host>: too many redirects";
  const std::string otherScheme =
      "Error Trying Connection!\r\n<host>: redirected to an address whose scheme is not followed";
  const HostileRow rows[] = {
      {Hostile::EndlessDescriptor, modMain::CommandEnd::NotFound, kSorry, true},
      {Hostile::EndlessHeader, modMain::CommandEnd::NotFound,
       kSorry + "\r\nThe site could not be reached (<host>: the response's head is too large)", true},
      {Hostile::SeparatorsInTitle, modMain::CommandEnd::Saved, "", true},
      {Hostile::DotDotName, modMain::CommandEnd::Saved, "", true},  // the user names the file
      {Hostile::ControlsInTitle, modMain::CommandEnd::Saved, "", true},
      {Hostile::UndefinedCodePageBytes, modMain::CommandEnd::Saved, "", true},
      {Hostile::LongTitle, modMain::CommandEnd::Saved, "", true},
      {Hostile::ShortBody, modMain::CommandEnd::Failed, "Error: the download is incomplete: ", false},
      {Hostile::RedirectLoop, modMain::CommandEnd::NoSong, tooMany, true},
      {Hostile::RedirectToOtherScheme, modMain::CommandEnd::NoSong, otherScheme, true},
  };
  ASSERT_EQ(std::size(rows), StandinSite::AllHostileWays().size()) << "a way without a row";

  StandinSite::Server site;
  ASSERT_TRUE(site.Start());
  QTemporaryDir base;  // holds the user's folder and nothing else
  TestSupport::TempAppFolder app;
  app.WriteDirs("one/\n");
  const std::filesystem::path chosen = std::filesystem::path(base.path().toStdString()) / "songs";

  for (const HostileRow& row : rows) {
    SCOPED_TRACE(StandinSite::HostileName(row.way));
    std::filesystem::remove_all(chosen);
    std::filesystem::create_directory(chosen);
    const StandinSite::HostileSong hostile = StandinSite::MakeHostile(site, row.way, "66", "one/");
    ASSERT_FALSE(hostile.siteUrl.empty());

    TestSupport::ViewRecorder recorder;
    modMain::CommandView view;
    view.stages = recorder.View();
    Strings reports;
    view.stages.report = [&reports](const std::string& path, const mdlID3::MP3Info&) { reports.push_back(path); };
    view.askFileName = [&chosen](const modInternetFile::SongInfo&) { return (chosen / "song").string(); };
    modMain::TransferState state;
    TestSupport::PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.Start());

    const modMain::CommandEnd end =
        modMain::RunDownloadCommand(view, state, {hostile.siteUrl, hostile.songPage, true, '.'});

    if (row.way == Hostile::EndlessDescriptor) {
      EXPECT_LT(growth.Bytes(), std::int64_t{16} << 20);
      EXPECT_LT(hostile.endless->BytesSent(), std::int64_t{100} << 20) << "the descriptor was read to its end";
    }
    EXPECT_EQ(end, row.end);
    if (row.message.empty()) {
      EXPECT_TRUE(recorder.messages.empty()) << testing::PrintToString(recorder.MessageTexts());
      EXPECT_EQ(reports, Strings{(chosen / "song.mp3").string()});
    } else {
      ASSERT_EQ(recorder.messages.size(), 1u);
      const std::string& shown = recorder.messages[0].text;
      const std::string message = TestSupport::NamingHost(row.message, hostile.siteUrl);
      if (row.wholeMessage) {
        EXPECT_EQ(shown, message);
      } else {
        EXPECT_EQ(shown.rfind(message, 0), 0u) << shown;
      }
    }
    // Only the name the user gave, in the folder the user chose; the site names nothing.
    const Strings written = FilesUnder(chosen);
    EXPECT_TRUE(written.empty() || written == Strings{"song.mp3"}) << testing::PrintToString(written);
    EXPECT_EQ(FilesUnder(base.path().toStdString()).size(), 1u + written.size());
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }
}

}  // namespace
