// Song page addresses the window refuses: each ends as a song not found does, with no
// request sent to the site.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "platform/inet.h"
#include "support/modal_helper.h"
#include "tools/standin-site/standin_site.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

namespace {

TEST(SongAddressInTheWindow, AnAddressWithoutASongIdIsRefusedBeforeAnyRequest) {
  StandinSite::Server server;
  ASSERT_TRUE(server.Start());
  TestSupport::TempAppFolder folder;
  folder.WriteDirs("one/\ntwo/\n");
  StandinSite::Song song;
  song.id = "5";
  song.dirs = {"one/"};
  server.AddSong(song);
  frmMain form(server.BaseUrl(), "http://rip.example/");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The closer records each message box and closes it, so every click below returns instead of
  // waiting on a modal box.
  TestSupport::ModalBoxCloser boxes;

  std::size_t told = 0;
  // Three refusals: a page with no query, an id left empty, and a bare id with no site at all.
  for (const std::string& address : {server.BaseUrl() + "song.php", server.BaseUrl() + "song.php?id=",
                                     std::string("5")}) {
    SCOPED_TRACE(address);
    form.txtURL->setPlainText(QString::fromStdString(address));
    form.cmdDescarga->click();
    // Exactly one new box per click; a second message would push the count past the number of
    // addresses tried.
    ASSERT_EQ(boxes.Count(), ++told);
    EXPECT_EQ(boxes.Boxes().back().text, "Sorry, invalid URL or new server not supported :(");
    EXPECT_EQ(boxes.Boxes().back().title, "Zorla Rip v.1.0");
    EXPECT_EQ(boxes.Boxes().back().icon, QMessageBox::Critical);
    // The window stays idle, status "None" and button enabled, ready for the next address.
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("None"));
    EXPECT_TRUE(form.cmdDescarga->isEnabled());
  }
  // Zero requests and zero open handles show the refusal comes before any connection is made.
  EXPECT_EQ(server.Requests().size(), 0u);
  EXPECT_EQ(Platform::OpenInternetHandleCount(), 0u);
}

}  // namespace
