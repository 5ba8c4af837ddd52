// The real window for the accessibility walk (walk_tree.py): on the display and the
// accessibility bus the caller gives, against the stand-in site on loopback, with a song
// whose transfer stays under way once it has started, so that the walker can start it
// through the download button's action and read the progress while it runs. The save dialog is answered and the
// report closed by the test helpers; the player is the test desktop's recording program.
// Runs until it is ended.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/app_folder.h"
#include "support/modal_helper.h"
#include "support/save_dialog_filler.h"
#include "support/temp_cwd.h"
#include "support/test_desktop.h"
#include "tools/standin-site/standin_site.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

int main(int argc, char** argv) {
  // Qt finds the accessibility bus through the session bus, which is the walk's private one
  // (atspi_walk.sh); the test desktop would put it out of reach, so it is kept.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string sessionBus = bus != nullptr ? bus : "";
  TestSupport::TestDesktop::ForThisProcess();
  if (!sessionBus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZorlaRip"));

  StandinSite::Server server;
  if (!server.Start()) {
    std::fprintf(stderr, "the stand-in site did not start\n");
    return 1;
  }
  StandinSite::Song song;
  song.id = "42";
  song.artist = "Walker";
  song.title = "Tree";
  song.dirs = {"one/"};
  song.mp3Body = StandinSite::BuildMp3Body(2000);
  server.AddSong(song);
  // The transfer stops after its first blocks and stays under way until the walk ends.
  StandinSite::Fault held;
  held.holdAfterBytes = 200000;
  server.SetFault("/mp3/42.mp3", held);

  TestSupport::TempAppFolder folder;
  folder.WriteDirs("one/\n");
  TestSupport::TempCurrentFolder cwd;
  TestSupport::ModalBoxCloser boxes;
  TestSupport::SaveDialogFiller dialogs{boxes};
  dialogs.Type(cwd.Path() + "/walked");

  frmMain form(server.BaseUrl(), "http://rip.example/");
  form.txtURL->setPlainText(QString::fromStdString(server.SongPageUrl("42")));
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }
  std::printf("window shown\n");
  std::fflush(stdout);
  return QApplication::exec();
}
