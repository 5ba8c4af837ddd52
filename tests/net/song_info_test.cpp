// GetSongInfo against the stand-in site: where the MP3 address, artist and title are cut
// from a descriptor, and how each failure is passed over.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "download/status_recorder.h"
#include "net/song_info.h"
#include "platform/inet.h"
#include "support/modal_helper.h"
#include "tools/standin-site/standin_site.h"
#include "window/frmMain.h"

namespace {

const char* const kKeep = "\x01keep";  // the box must keep the text it had

struct CutCase {
  const char* name;
  std::string body;
  bool id3;
  std::string result;
  std::string artist;  // UTF-8 as the box shows it, or kKeep
  std::string title;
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

class SongInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    form = std::make_unique<frmMain>(server.BaseUrl(), "http://rip.example/");
    form->txtArtista->setText(QStringLiteral("old artist"));
    form->txtTitulo->setText(QStringLiteral("old title"));
  }
  void TearDown() override { Platform::SetInternetOpenFailsForTesting(false); }

  std::string Serve(const std::string& name, const std::string& body) {
    server.SetFile("/c/" + name, body, "text/xml");
    return server.BaseUrl() + "c/" + name;
  }

  StandinSite::Server server;
  std::unique_ptr<frmMain> form;
};

TEST_F(SongInfo, CutsAddressArtistAndTitle) {
  int n = 0;
  for (const CutCase& c : kCutCases) {
    SCOPED_TRACE(c.name);
    form->txtArtista->setText(QStringLiteral("old artist"));
    form->txtTitulo->setText(QStringLiteral("old title"));
    form->chkID3->setChecked(c.id3);
    const std::string address = Serve("secm" + std::to_string(++n) + ".xml", c.body);

    EXPECT_EQ(modInternetFile::GetSongInfo(*form, address), c.result);
    EXPECT_EQ(form->txtArtista->text().toStdString(), c.artist == kKeep ? "old artist" : c.artist);
    EXPECT_EQ(form->txtTitulo->text().toStdString(), c.title == kKeep ? "old title" : c.title);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Searching MP3 Path..."));
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }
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
  TestSupport::StatusRecorder status(form->lblStatus);

  EXPECT_EQ(modInternetFile::GetSongInfo(*form, server.DescriptorUrl("x/", "31")),
            server.BaseUrl() + "mp3/31.mp3");
  EXPECT_EQ(form->txtArtista->text(), QStringLiteral("Long Artist"));
  EXPECT_EQ(form->txtTitulo->text(), QStringLiteral("Long Title"));
  EXPECT_GE(status.CountOf("Getting HTML..."), 1u);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto agent = requests[0].headers.find("User-Agent");
  ASSERT_NE(agent, requests[0].headers.end());
  EXPECT_EQ(agent->second, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
}

TEST_F(SongInfo, AnErrorPageOrADeadServerGivesNothingWithoutAMessage) {
  const std::string deadAddress = "http://127.0.0.1:1/xml/secm1.xml";  // nothing listens there
  TestSupport::ModalBoxCloser closer;
  for (const std::string& address : {server.BaseUrl() + "nowhere/secm1.xml", deadAddress}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(modInternetFile::GetSongInfo(*form, address), "");
    EXPECT_EQ(form->txtArtista->text(), QStringLiteral("old artist"));
    EXPECT_EQ(form->txtTitulo->text(), QStringLiteral("old title"));
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }
  EXPECT_EQ(closer.Count(), 0u);
}

TEST_F(SongInfo, NoSessionShowsTheConnectionError) {
  const std::string address = Serve("secm5.xml", "<song path=\"u.mp3\" artist=\"A\" title=\"T\"");
  Platform::SetInternetOpenFailsForTesting(true);
  TestSupport::ModalBoxCloser closer;

  EXPECT_EQ(modInternetFile::GetSongInfo(*form, address), "");

  ASSERT_EQ(closer.Count(), 1u);
  EXPECT_EQ(closer.Boxes()[0].text, "Error Trying Connection!");
  EXPECT_EQ(closer.Boxes()[0].title, "ZorlaRip");
  EXPECT_EQ(closer.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(form->txtArtista->text(), QStringLiteral("old artist"));
  EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Opening HTML..."));
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

}  // namespace
