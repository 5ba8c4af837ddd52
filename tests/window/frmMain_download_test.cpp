// The download command on the real window against the stand-in site: the save dialog is
// filled in, and every message read and closed, by the test helpers.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "download/progress.h"
#include "id3/id3.h"
#include "platform/inet.h"
#include "support/loopback_listener.h"
#include "support/refusing_song.h"
#include "support/modal_helper.h"
#include "support/save_dialog_filler.h"
#include "support/temp_cwd.h"
#include "support/test_desktop.h"
#include "tools/standin-site/standin_site.h"
#include "window/frmMain.h"
#include "window/twips.h"
#include "window/url_text_box.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kReportStart = "MP3 saved to your HD, this is the file information:";

// Runs `action` once, at the first pass of the event loop at which `condition` holds (the
// command lets events run after every block and while it waits on the network).
class WhenTrue {
 public:
  WhenTrue(std::function<bool()> condition, std::function<void()> action)
      : condition_(std::move(condition)), action_(std::move(action)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!done_ && condition_()) {
        done_ = true;
        timer_.stop();
        action_();
      }
    });
    timer_.start();
  }
  bool Done() const { return done_; }

 private:
  std::function<bool()> condition_;
  std::function<void()> action_;
  QTimer timer_;
  bool done_ = false;
};

class DownloadCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    folder.WriteDirs("one/\ntwo/\n");
    form = std::make_unique<frmMain>(server.BaseUrl(), "http://rip.example/");
    form->PauseRecorder = [this](std::int32_t seconds) { pauses.push_back(seconds); };
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TestSupport::AdoptStartedPrograms();
    TestSupport::TestDesktop::OfProcess().TakeStarted();
  }
  void TearDown() override {
    TestSupport::WaitForAllChildren();
    Platform::SetInternetOpenFailsForTesting(false);
  }

  // A song whose descriptor lies in "two/" and whose MP3 is `body` (generated frames when
  // empty).
  void AddSong(const std::string& id, const std::string& body = std::string(),
               const std::string& mp3Path = std::string()) {
    StandinSite::Song song;
    song.id = id;
    song.artist = "Artist " + id;
    song.title = "Title " + id;
    song.dirs = {"two/"};
    song.mp3Body = body;
    song.mp3Path = mp3Path;
    server.AddSong(song);
    form->txtURL->setPlainText(QString::fromStdString(server.SongPageUrl(id)));
  }

  // A song of 2000 frames whose server holds back all but its first 65536 bytes, so that
  // the test can act in the middle of its transfer. Returns the song's bytes.
  std::string AddHeldSong(const std::string& id) {
    const std::string body = StandinSite::BuildMp3Body(2000);
    AddSong(id, body);
    StandinSite::Fault held;
    held.holdAfterBytes = 65536;
    server.SetFault("/mp3/" + id + ".mp3", held);
    return body;
  }

  // Clicks the download button with the save dialog answered by `name` (a bare name typed in
  // the dialog's folder, which the test sets to its own), and returns when the command ends.
  void Download(const std::string& name = "song") {
    dialogs.Type(cwd.Path() + "/" + name);
    form->cmdDescarga->click();
  }

  // The saved file's audio: what lies between the leading ID3v2 tag and the ID3v1 block.
  std::string SavedAudio(const std::string& file) const {
    const std::string bytes = cwd.Read(file);
    if (bytes.size() < 128 + 10 || bytes.compare(bytes.size() - 128, 3, "TAG") != 0) return "<untagged>";
    const std::size_t tag = bytes.compare(0, 3, "ID3") == 0
                                ? 10 + ((std::size_t(bytes[6]) & 0x7f) << 21 | (std::size_t(bytes[7]) & 0x7f) << 14 |
                                        (std::size_t(bytes[8]) & 0x7f) << 7 | (std::size_t(bytes[9]) & 0x7f))
                                : 0;
    return bytes.substr(tag, bytes.size() - 128 - tag);
  }

  void ExpectIdle() const {
    EXPECT_TRUE(form->cmdDescarga->isEnabled());
    EXPECT_TRUE(form->txtURL->isEnabled());
    EXPECT_FALSE(form->cmdCancel->isEnabled());
    EXPECT_TRUE(form->chkID3->isEnabled());
    EXPECT_TRUE(form->frBarra->isHidden());
    EXPECT_FALSE(form->tmrSpeed->isActive());
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("None"));
    EXPECT_EQ(form->Transfer.hHttp.Get(), 0u);
    EXPECT_EQ(form->Transfer.hInternet.Get(), 0u);
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }

  StandinSite::Server server;
  std::vector<std::int32_t> pauses;  // before each try to continue a broken download
  TestSupport::TempAppFolder folder;
  TestSupport::TempCurrentFolder cwd;
  std::unique_ptr<frmMain> form;
  TestSupport::ModalBoxCloser boxes;
  TestSupport::SaveDialogFiller dialogs{boxes};

  // The arguments of the players started since the last call (the test desktop's recording
  // player), each waited for until it ended.
  std::vector<std::vector<std::string>> Started() const {
    TestSupport::WaitForAllChildren();
    std::vector<std::vector<std::string>> started;
    for (const TestSupport::StartedProgram& p : TestSupport::TestDesktop::OfProcess().TakeStarted())
      started.push_back(p.Args);
    return started;
  }
};

TEST_F(DownloadCommand, SavesTagsReportsAndLaunchesASong) {
  AddSong("1");
  Download();

  EXPECT_EQ(SavedAudio("song.mp3"), server.Mp3Body("1"));
  mdlID3::ID3Tag v1;
  ASSERT_TRUE(mdlID3::ReadID3v1Tag(cwd.Path() + "/song.mp3", v1));
  EXPECT_EQ(v1.Title, "Title 1");
  EXPECT_EQ(v1.Artist, "Artist 1");
  EXPECT_EQ(v1.Comment, "Visit http://rip.example/");
  mdlID3::ID3Tag v2;
  ASSERT_TRUE(mdlID3::ReadID3v2Tag(cwd.Path() + "/song.mp3", v2));
  EXPECT_EQ(v2.Title, "Title 1");

  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.rfind(kReportStart, 0), 0u);
  EXPECT_NE(boxes.Boxes()[0].text.find("\r\nFile: song.mp3\r\nVersion: version 1 layer 3\r\n"), std::string::npos);
  EXPECT_EQ(boxes.Boxes()[0].title, "Zorla Rip v.1.0");
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Information);
  ASSERT_EQ(dialogs.Dialogs().size(), 1u);
  EXPECT_EQ(dialogs.Dialogs()[0].title, "Show Save");
  // Both name the window, over which a Wayland compositor then places them.
  EXPECT_EQ(dialogs.Dialogs()[0].transientParent, form->windowHandle());
  EXPECT_EQ(boxes.Boxes()[0].transientParent, form->windowHandle());
  EXPECT_FALSE(dialogs.Dialogs()[0].confirmsOverwrite);
  const std::vector<std::vector<std::string>> launched = Started();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], std::vector<std::string>{cwd.Path() + "/song.mp3"});
  EXPECT_EQ(form->txtTitulo->text(), QStringLiteral("Title 1"));
  // The last block's figures stay on show: the whole size, the bar full.
  const double size = static_cast<double>(server.Mp3Body("1").size());
  EXPECT_EQ(form->lblTamanyo->text().toStdString(), modMain::FormatProgress(size, size, 1, '.').Total);
  EXPECT_EQ(form->imgProgress->width(), WindowParts::TwipsToPixels(4695));
  ExpectIdle();
}

TEST_F(DownloadCommand, BodiesOfEverySizeArriveByteForByte) {
  struct Case {
    const char* name;
    std::string body;
  };
  std::string allBytes(256 * 9, '\0');
  for (std::size_t i = 0; i < allBytes.size(); ++i) allBytes[i] = static_cast<char>(i);
  const Case cases[] = {
      {"one block", std::string(2048, 'a')},
      {"500,000 bytes", std::string(500000, 'b')},
      {"500,001 bytes", std::string(500001, 'c')},
      {"every byte value", allBytes},
  };
  form->chkLaunch->setChecked(false);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::to_string(++n);
    AddSong(id, c.body);
    Download("song" + id);
    EXPECT_EQ(SavedAudio("song" + id + ".mp3"), c.body);
    EXPECT_EQ(form->Transfer.dblDone, static_cast<double>(c.body.size()));
    ExpectIdle();
  }
  EXPECT_EQ(boxes.Count(), 4u);
  EXPECT_TRUE(Started().empty());  // launching was not asked for
}

TEST_F(DownloadCommand, CancelledSaveDialog) {
  AddSong("1");
  dialogs.Cancel();
  form->cmdDescarga->click();

  EXPECT_EQ(boxes.Texts(), Strings{"Error: You have to set a save path and name before download"});
  EXPECT_EQ(boxes.Boxes()[0].title, "ZorlaRip");
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(server.RequestCount("/mp3/1.mp3"), 0);
  ExpectIdle();
}

// Started as "zorlarip URL" (what a launcher's %u gives), the window shows the address and
// waits: nothing starts, the search box keeps the focus, an option or a further argument is
// not taken. The download the user then starts finds that song.
TEST_F(DownloadCommand, AnAddressFromTheCommandLineWaitsInTheAddressBox) {
  AddSong("1");
  const std::string page = server.SongPageUrl("1");
  const struct {
    std::vector<const char*> argv;
    std::string box;
  } rows[] = {
      {{"zorlarip"}, ""},
      {{"zorlarip", "-style", "fusion"}, ""},
      {{"zorlarip", page.c_str(), "more", "-x"}, page},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argv.size());
    form = std::make_unique<frmMain>(server.BaseUrl(), "http://rip.example/");
    form->TakeCommandLine(static_cast<int>(row.argv.size()), row.argv.data());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->txtURL->toPlainText().toStdString(), row.box);
    EXPECT_EQ(form->focusWidget(), form->txtBusca);
  }
  EXPECT_TRUE(server.Requests().empty());

  Download();
  EXPECT_EQ(SavedAudio("song.mp3"), server.Mp3Body("1"));
}

// Cancel (the button, or Esc) keeps what arrived: it is tagged, reported as incomplete and
// launched.
TEST_F(DownloadCommand, CancelDuringTheTransferKeepsThePartReceived) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Esc" : "Cancel button");
    std::filesystem::remove(cwd.Path() + "/song.mp3");
    const std::string body = AddHeldSong("7");
    Started();
    const std::size_t before = boxes.Count();
    std::vector<bool> during;  // the controls while the transfer loop runs
    QString statusShown, progressDescribed;
    WhenTrue cancel([this] { return form->Transfer.dblDone >= 20000 && form->cmdCancel->isEnabled(); },
                    [this, byKey, &during, &statusShown, &progressDescribed] {
                      statusShown = form->lblStatus->text();
                      progressDescribed = form->imgProgress->accessibleDescription();
                      during = {form->cmdDescarga->isEnabled(), form->txtURL->isEnabled(),
                                form->cmdCancel->isEnabled(), form->chkID3->isEnabled(),
                                form->frBarra->isVisible(), form->tmrSpeed->isActive()};
                      if (byKey)
                        QTest::keyClick(form->txtBusca, Qt::Key_Escape);
                      else
                        form->cmdCancel->click();
                    });

    Download();

    EXPECT_TRUE(cancel.Done());
    EXPECT_EQ(during, (std::vector<bool>{false, false, true, false, true, true}));
    // The progress picture tells a screen reader the share the status line shows.
    EXPECT_TRUE(progressDescribed.endsWith(QLatin1Char('%'))) << progressDescribed.toStdString();
    EXPECT_EQ(statusShown, QStringLiteral("Downloading MP3... (%1 completed)").arg(progressDescribed));
    const std::string audio = SavedAudio("song.mp3");
    EXPECT_GE(audio.size(), 20000u);
    EXPECT_LT(audio.size(), body.size());
    EXPECT_EQ(audio, body.substr(0, audio.size()));
    ASSERT_EQ(boxes.Count(), before + 1);
    const std::string report = boxes.Boxes().back().text;
    EXPECT_EQ(report.rfind(kReportStart, 0), 0u);
    EXPECT_NE(report.find("\r\n\r\nThe song is incomplete (" + std::to_string(audio.size()) + " of " +
                          std::to_string(body.size()) + " bytes)"),
              std::string::npos)
        << report;
    EXPECT_FALSE(cwd.Has("song.mp3.part"));
    EXPECT_EQ(Started().size(), 1u);
    ExpectIdle();
  }
}

// The save prompt asks before it replaces the file the song would go to (the name typed with
// ".mp3" after it); No leaves it alone, and no download starts.
TEST_F(DownloadCommand, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  AddSong("3");
  std::ofstream(cwd.Path() + "/song.mp3") << "the user's own song";

  Download();

  ASSERT_GE(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "song.mp3 already exists.\nDo you want to replace it?");
  EXPECT_EQ(boxes.Boxes()[0].title, "ZorlaRip");
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Question);
  EXPECT_NE(boxes.Boxes()[0].transientParent, nullptr);
  // The prompt stayed open after No; the filler then cancelled it.
  EXPECT_EQ(boxes.Texts().back(), "Error: You have to set a save path and name before download");
  EXPECT_EQ(cwd.Read("song.mp3"), "the user's own song");
  EXPECT_EQ(server.RequestCount("/mp3/3.mp3"), 0);
  EXPECT_FALSE(cwd.Has("song.mp3.part"));
  ExpectIdle();
}

// Once the user agreed to replace a file, the song goes to "song.mp3.part" and replaces the
// file only when whole; a download that breaks off or is cancelled leaves the old file byte
// for byte, the part with what arrived, and one error box that names both.
TEST_F(DownloadCommand, AReplacedFileStaysUntilTheNewSongIsWhole) {
  const std::string old = "the user's own song";
  const std::string body = StandinSite::BuildMp3Body(2000);
  StandinSite::Fault dropped;
  dropped.dropAfterBytes = 300000;
  StandinSite::Fault held;
  held.holdAfterBytes = 65536;
  const struct {
    const char* name;
    StandinSite::Fault fault;
    bool cancel;
    std::string message;  // empty: the song is saved and reported
  } rows[] = {
      {"whole", {}, false, ""},
      // Without a validator the part is started over once, not continued.
      {"connection dropped", dropped, false,
       "Error: the download is incomplete: 300000 of " + std::to_string(body.size()) +
           " bytes arrived before the connection ended; 'song.mp3.part' keeps what arrived (continued 1 time in "
           "vain)"},
      {"cancelled", held, true, "Error: the download was cancelled; 'song.mp3.part' keeps the "},
  };
  boxes.questionAnswer = QMessageBox::Yes;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(cwd.Path() + "/song.mp3.part");
    std::ofstream(cwd.Path() + "/song.mp3", std::ios::trunc) << old;
    AddSong("4", body);
    server.SetFault("/mp3/4.mp3", row.fault);
    Started();
    const std::size_t before = boxes.Count();
    WhenTrue cancel([&] { return row.cancel && form->Transfer.dblDone >= 20000 && form->cmdCancel->isEnabled(); },
                    [this] { form->cmdCancel->click(); });

    Download();

    ASSERT_EQ(boxes.Count(), before + 2);
    EXPECT_EQ(boxes.Boxes()[before].text, "song.mp3 already exists.\nDo you want to replace it?");
    const TestSupport::SeenBox last = boxes.Boxes().back();
    if (row.message.empty()) {
      EXPECT_EQ(last.text.rfind(kReportStart, 0), 0u) << last.text;
      EXPECT_EQ(SavedAudio("song.mp3"), body);
      EXPECT_FALSE(cwd.Has("song.mp3.part"));
      EXPECT_EQ(Started().size(), 1u);
    } else {
      EXPECT_EQ(last.text.rfind(row.message, 0), 0u) << last.text;
      EXPECT_NE(last.text.find("'song.mp3' stays as it was"), std::string::npos) << last.text;
      EXPECT_EQ(last.icon, QMessageBox::Critical);
      EXPECT_EQ(cwd.Read("song.mp3"), old);
      const std::string part = cwd.Read("song.mp3.part");
      EXPECT_GE(part.size(), 20000u);
      EXPECT_LT(part.size(), body.size());
      EXPECT_EQ(part, body.substr(0, part.size()));  // untagged
      EXPECT_TRUE(Started().empty());
    }
    ExpectIdle();
  }
}

// Where no file had the name, a download whose tries all broke keeps its part and names it;
// choosing the name again continues the part, as the site vouches for its version.
TEST_F(DownloadCommand, ABrokenDownloadIsContinuedByChoosingItsNameAgain) {
  StandinSite::Song song;
  song.id = "6";
  song.dirs = {"two/"};
  song.frames = 2000;
  song.etag = "\"v6\"";
  server.AddSong(song);
  form->txtURL->setPlainText(QString::fromStdString(server.SongPageUrl("6")));
  const std::string body = server.Mp3Body("6");
  StandinSite::Fault dropped;
  dropped.dropAfterBytes = 100000;
  server.SetFault("/mp3/6.mp3", dropped);

  Download();

  EXPECT_EQ(pauses, (std::vector<std::int32_t>{1, 2, 4, 8, 16}));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Error: the download is incomplete: 600000 of " + std::to_string(body.size()) +
                                  " bytes arrived before the connection ended; 'song.mp3.part' keeps what arrived "
                                  "(continued 5 times in vain), to be continued by saving the song under this name "
                                  "again");
  EXPECT_FALSE(cwd.Has("song.mp3"));
  EXPECT_EQ(cwd.Read("song.mp3.part"), body.substr(0, 600000));
  ExpectIdle();

  server.SetFault("/mp3/6.mp3", {});
  server.ClearRequests();
  Download();

  EXPECT_EQ(SavedAudio("song.mp3"), body);
  EXPECT_FALSE(cwd.Has("song.mp3.part"));
  std::vector<std::string> ranges;
  for (const auto& request : server.Requests()) {
    if (request.path != "/mp3/6.mp3") continue;
    const auto range = request.headers.find("Range");
    const auto ifRange = request.headers.find("If-Range");
    ranges.push_back((range == request.headers.end() ? "" : range->second) + " " +
                     (ifRange == request.headers.end() ? "" : ifRange->second));
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=600000- \"v6\""}));
  ExpectIdle();
}

TEST_F(DownloadCommand, EscWhileIdleDoesNothing) {
  QTest::keyClick(form->txtBusca, Qt::Key_Escape);
  EXPECT_EQ(boxes.Count(), 0u);
  ExpectIdle();
}

TEST_F(DownloadCommand, AnAddressThatCannotBeOpenedIsAFailedConnection) {
  const TestSupport::RefusingPort mp3Host;
  server.AddSong(TestSupport::RefusingHostSong("9", mp3Host));
  form->txtURL->setPlainText(QString::fromStdString(server.SongPageUrl("9")));

  Download();

  // The host and the reason on the box's second line.
  EXPECT_EQ(boxes.Texts(), Strings{"Error Trying Connection!\r\n" + mp3Host.Host() + ": Connection refused"});
  EXPECT_FALSE(cwd.Has("song.mp3"));
  ExpectIdle();
}

TEST_F(DownloadCommand, ClosingTheWindowDuringTheTransferEndsEverything) {
  const std::string body = AddHeldSong("5");
  WhenTrue close([this] { return form->Transfer.dblDone >= 10000; }, [this] { form->close(); });

  Download();

  EXPECT_TRUE(close.Done());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(boxes.Count(), 0u);  // no report for a window the user has closed
  EXPECT_TRUE(Started().empty());
  EXPECT_FALSE(cwd.Has("song.mp3"));
  const std::string kept = cwd.Read("song.mp3.part");
  EXPECT_GE(kept.size(), 10000u);
  EXPECT_EQ(kept, body.substr(0, kept.size()));  // nothing lost of what arrived
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

// A song that arrives as fast as loopback carries it, where the transfer lets events run
// only every few milliseconds: Cancel and Close still take effect at the very pass of the
// event loop that handles them. Not one block is received after the click, and the file
// holds exactly what had arrived then.
TEST_F(DownloadCommand, CancelAndCloseStopAFastTransferAtTheirClick) {
  const std::string body = StandinSite::BuildMp3Body(40000);  // about 16 MiB
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "Close" : "Cancel");
    std::filesystem::remove(cwd.Path() + "/song.mp3");
    AddSong("12", body);
    double receivedAtClick = -1;
    WhenTrue click([this] { return form->Transfer.dblDone >= 65536 && form->cmdCancel->isEnabled(); },
                   [this, byClose, &receivedAtClick] {
                     receivedAtClick = form->Transfer.dblDone;
                     if (byClose)
                       form->close();
                     else
                       form->cmdCancel->click();
                   });

    Download();

    ASSERT_TRUE(click.Done()) << "the song arrived whole before the test could click";
    EXPECT_EQ(form->Transfer.dblDone - receivedAtClick, 0.0) << "bytes received after the click";
    const std::string audio = byClose ? cwd.Read("song.mp3.part") : SavedAudio("song.mp3");
    EXPECT_EQ(static_cast<double>(audio.size()), receivedAtClick);
    EXPECT_LT(audio.size(), body.size());
    EXPECT_TRUE(audio == body.substr(0, audio.size()));
    EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  }
}

// The user closes the window once the song has its name, while it is flushed or tagged: the
// close is taken at once (the flush and the tag writes run beside the window's events), no
// report comes up over the closed window, no player starts, and the song is whole with both
// its tags.
TEST_F(DownloadCommand, ClosingTheWindowWhileTheSongIsTaggedEndsQuietlyWithTheSongWhole) {
  const std::string body = StandinSite::BuildMp3Body(200);
  AddSong("7", body);
  // The song takes its name whole, so the first events that see it are the flush's or the
  // tag stage's.
  WhenTrue close(
      [&] {
        std::error_code ec;
        return std::filesystem::file_size(cwd.Path() + "/song.mp3", ec) >= body.size() && !ec;
      },
      [this] { form->close(); });

  Download();

  EXPECT_TRUE(close.Done());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(SavedAudio("song.mp3"), body);
  mdlID3::ID3Tag tag;
  EXPECT_TRUE(mdlID3::ReadID3v2Tag(cwd.Path() + "/song.mp3", tag));
  EXPECT_EQ(tag.Title, "Title 7");
}

// No byte of the song is no saved song: the error path says so, the file the user had under
// the name stays, and nothing is tagged, reported or started.
TEST_F(DownloadCommand, ASongWithNoDataIsNotReportedAsSaved) {
  AddSong("11");
  server.SetFile("/mp3/11.mp3", "", "audio/mpeg");  // Content-Length: 0
  { std::ofstream(cwd.Path() + "/song.mp3") << "the user's own file"; }
  boxes.questionAnswer = QMessageBox::Yes;

  Download();

  EXPECT_EQ(boxes.Texts(), (Strings{"song.mp3 already exists.\nDo you want to replace it?",
                                    "Error: the server sent no data for the song; 'song.mp3' stays as it was"}));
  EXPECT_EQ(cwd.Read("song.mp3"), "the user's own file");
  EXPECT_FALSE(cwd.Has("song.mp3.part"));
  EXPECT_TRUE(Started().empty());
  ExpectIdle();
}

// The server holds back its answer to the song's request, and the user closes the window
// meanwhile: no box comes up over the closed window, no file is made, no handle stays open,
// and the window can go at once.
TEST_F(DownloadCommand, ClosingTheWindowWhileTheSongsRequestWaitsForItsAnswer) {
  TestSupport::SilentServer silent;
  StandinSite::Song song;
  song.id = "12";
  song.dirs = {"one/"};
  song.descriptorBody = "<song path=\"" + silent.Url("/held.mp3") + "\" artist=\"A\" title=\"T\"/>";
  server.AddSong(song);
  form->txtURL->setPlainText(QString::fromStdString(server.SongPageUrl("12")));
  WhenTrue close([&] { return silent.RequestsSeen() > 0; }, [this] { form->close(); });

  Download();

  EXPECT_TRUE(close.Done());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(cwd.Has("held.mp3"));
  EXPECT_FALSE(cwd.Has("song.mp3"));
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return silent.ClientsGone() > 0; }));  // the connection is closed
  QPointer<frmMain> window(form.get());
  form.reset();
  EXPECT_TRUE(window.isNull());
}

TEST_F(DownloadCommand, ClosingTheWindowWhileLocatingEndsQuietly) {
  AddSong("6");
  folder.WriteDirs("one/\nthree/\ntwo/\n");
  WhenTrue close([this] { return form->lblStatus->text() == QStringLiteral("Trying other server..."); },
                 [this] { form->close(); });

  form->cmdDescarga->click();

  EXPECT_TRUE(close.Done());
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(dialogs.Dialogs().empty());
  EXPECT_EQ(server.RequestCount("/two/secm6.xml"), 0);
}

TEST_F(DownloadCommand, ASecondClickWhileLocatingIsIgnored) {
  AddSong("4");
  form->chkLaunch->setChecked(false);
  WhenTrue again([this] { return form->lblStatus->text() == QStringLiteral("Trying other server..."); },
                 [this] { form->cmdDescarga->click(); });

  Download();

  EXPECT_TRUE(again.Done());
  EXPECT_EQ(server.RequestCount("/one/secm4.xml"), 1);
  EXPECT_EQ(dialogs.Dialogs().size(), 1u);
  EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(DownloadCommand, TwoDownloadsInARowStartFromNothing) {
  form->chkLaunch->setChecked(false);
  AddSong("2", std::string(300000, 'x'));
  Download("first");
  form->Transfer.lngSpeed = 77;
  form->Transfer.lngBefore = 5;
  form->Transfer.lngNow = 9;

  AddSong("3", std::string(100000, 'y'));
  double firstCount = -1;
  std::int32_t firstSpeed = -1;
  WhenTrue seen([this] { return form->Transfer.dblDone > 0 && form->frBarra->isVisible(); },
                [&] {
                  firstCount = form->Transfer.dblDone;
                  firstSpeed = form->Transfer.lngSpeed;
                });
  Download("second");

  EXPECT_TRUE(seen.Done());
  EXPECT_GT(firstCount, 0);
  EXPECT_LE(firstCount, 2 * 2048);  // counted from 0, not on from the first song
  EXPECT_EQ(firstSpeed, 1);

  EXPECT_EQ(form->Transfer.dblDone, 100000);
  EXPECT_EQ(SavedAudio("second.mp3"), std::string(100000, 'y'));
  ExpectIdle();
}

}  // namespace
