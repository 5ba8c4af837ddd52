// Locating a song through the server directories of dirs.dat, against the stand-in site.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/locator.h"
#include "download/server_dirs.h"
#include "download/status_recorder.h"
#include "platform/inet.h"
#include "support/modal_helper.h"
#include "tools/standin-site/standin_site.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kSorry = "Sorry, invalid URL or new server not supported :(";

class Locator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    form = std::make_unique<frmMain>(server.BaseUrl(), "http://rip.example/");
    folder.WriteDirs("one/\ntwo/\nthree/\n");
  }
  void TearDown() override { Platform::SetInternetOpenFailsForTesting(false); }

  void AddSong(const std::string& id, Strings dirs) {
    StandinSite::Song song;
    song.id = id;
    song.artist = "Artist " + id;
    song.title = "Title " + id;
    song.dirs = std::move(dirs);
    server.AddSong(song);
  }

  void SetAddress(const std::string& address) {
    form->txtURL->setPlainText(QString::fromStdString(address));
  }

  Strings RequestedPaths() const {
    Strings paths;
    for (const auto& request : server.Requests()) paths.push_back(request.path);
    return paths;
  }

  StandinSite::Server server;
  TestSupport::TempAppFolder folder;
  std::unique_ptr<frmMain> form;
};

TEST_F(Locator, TriesEachDirectoryUntilOneKnowsTheSong) {
  AddSong("1234", {"three/"});
  SetAddress(server.SongPageUrl("1234"));
  TestSupport::ModalBoxCloser closer;
  TestSupport::StatusRecorder status(form->lblStatus);

  EXPECT_EQ(modMain::LocateSong(*form), server.Mp3Url("1234"));

  EXPECT_EQ(RequestedPaths(), (Strings{"/one/secm1234.xml", "/two/secm1234.xml", "/three/secm1234.xml"}));
  EXPECT_EQ(status.Seen("Getting HTML..."),
            (Strings{"None", "Getting MP3 ID...", "Opening HTML...", "Searching MP3 Path...",
                     "Trying other server...", "Opening HTML...", "Searching MP3 Path...",
                     "Trying other server...", "Opening HTML...", "Searching MP3 Path..."}));
  EXPECT_EQ(status.CountOf("Trying other server..."), 2u);
  EXPECT_EQ(closer.Count(), 0u);
  EXPECT_EQ(form->txtArtista->text(), QStringLiteral("Artist 1234"));
  EXPECT_EQ(form->txtTitulo->text(), QStringLiteral("Title 1234"));
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

TEST_F(Locator, StopsAtTheFirstDirectoryThatKnowsTheSong) {
  AddSong("77", {"one/", "three/"});
  SetAddress(server.SongPageUrl("77"));
  TestSupport::StatusRecorder status(form->lblStatus);
  EXPECT_EQ(modMain::LocateSong(*form), server.Mp3Url("77"));
  EXPECT_EQ(RequestedPaths(), Strings{"/one/secm77.xml"});
  EXPECT_EQ(status.CountOf("Trying other server..."), 0u);
}

TEST_F(Locator, NoDirectoryKnowsTheSong) {
  AddSong("5", {"elsewhere/"});
  SetAddress(server.SongPageUrl("5"));
  form->txtArtista->setText(QStringLiteral("kept artist"));
  TestSupport::ModalBoxCloser closer(50);
  TestSupport::StatusRecorder status(form->lblStatus);

  EXPECT_EQ(modMain::LocateSong(*form), "");

  EXPECT_EQ(RequestedPaths().size(), 3u);
  ASSERT_EQ(closer.Count(), 1u);
  EXPECT_EQ(closer.Boxes()[0].text, kSorry);
  EXPECT_EQ(closer.Boxes()[0].title, "Zorla Rip v.1.0");
  EXPECT_EQ(closer.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(status.AtMessageBoxes(), Strings{"Trying other server..."});
  EXPECT_EQ(status.CountOf("Trying other server..."), 3u);
  EXPECT_EQ(form->lblStatus->text(), QStringLiteral("None"));
  EXPECT_EQ(form->txtArtista->text(), QStringLiteral("kept artist"));
}

TEST_F(Locator, WithoutASessionEveryDirectoryReportsTheConnectionError) {
  AddSong("9", {"one/"});
  folder.WriteDirs("one/\ntwo/\n");
  SetAddress(server.SongPageUrl("9"));
  Platform::SetInternetOpenFailsForTesting(true);
  TestSupport::ModalBoxCloser closer;

  EXPECT_EQ(modMain::LocateSong(*form), "");

  EXPECT_EQ(closer.Texts(), (Strings{"Error Trying Connection!", "Error Trying Connection!", kSorry}));
  EXPECT_EQ(closer.Boxes()[0].title, "ZorlaRip");
  EXPECT_EQ(closer.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(closer.Boxes()[2].title, "Zorla Rip v.1.0");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(form->lblStatus->text(), QStringLiteral("None"));
}

// The song id is whatever follows the first "=", sent as it is.
TEST_F(Locator, SongIdAndDescriptorAddress) {
  struct Case {
    std::string dirs;
    std::string address;
    std::string requestedTarget;  // of the first directory
  };
  const Case cases[] = {
      {"one/\n", "http://site/song.php?id=42", "/one/secm42.xml"},
      {"one/\n", "4242", "/one/secm4242.xml"},
      {"one/\n", "a=b=c&d=e", "/one/secmb=c&d=e.xml"},
      {"one/\n", "http://site/song.php?id=", "/one/secm.xml"},
      {"\none/\n", "x=8", "/secm8.xml"},  // an empty entry puts "secm" right after the root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    folder.WriteDirs(c.dirs);
    SetAddress(c.address);
    server.ClearRequests();
    TestSupport::ModalBoxCloser closer;
    EXPECT_EQ(modMain::LocateSong(*form), "");
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests()[0].target, c.requestedTarget);
    EXPECT_EQ(closer.Texts(), Strings{kSorry});
  }
  EXPECT_EQ(modMain::SongIdOf("p?id=1 2"), "1 2");
  EXPECT_EQ(modMain::SongIdOf("no equals sign"), "no equals sign");
}

TEST_F(Locator, AnEmptyDirsFileEndsThroughTheErrorPathBeforeAnyRequest) {
  folder.WriteDirs("");
  SetAddress(server.SongPageUrl("1"));
  TestSupport::ModalBoxCloser closer;
  try {
    modMain::LocateSong(*form);
    FAIL() << "no error";
  } catch (const modMain::DownloadError& error) {
    EXPECT_EQ(std::string(error.what()), "'dirs.dat' lists no server directories");
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(closer.Count(), 0u);
}

TEST_F(Locator, AMissingDirsFileEndsTheProgramBeforeAnyRequest) {
  std::remove(folder.DirsDat().c_str());
  SetAddress(server.SongPageUrl("1"));
  int ends = 0;
  modMain::SetProgramEndHook([&ends] { ++ends; });
  TestSupport::ModalBoxCloser closer;
  EXPECT_THROW(modMain::LocateSong(*form), modMain::ProgramEnded);
  modMain::SetProgramEndHook(nullptr);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(closer.Texts(), Strings{"Couldn't find 'dirs.dat', please reinstall the software"});
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Locator, ClosingTheWindowEndsTheSearchQuietly) {
  AddSong("3", {"three/"});
  SetAddress(server.SongPageUrl("3"));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTimer::singleShot(0, form.get(), [this] { form->close(); });
  TestSupport::ModalBoxCloser closer;

  EXPECT_EQ(modMain::LocateSong(*form), "");
  EXPECT_EQ(RequestedPaths(), Strings{"/one/secm3.xml"});
  EXPECT_EQ(closer.Count(), 0u);
}

}  // namespace
