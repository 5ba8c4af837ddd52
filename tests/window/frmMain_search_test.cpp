// The search box and its button, the status reset, the web-site link and menu item, and the
// About box, on the real window: the browser is the recording program behind an `env` line in
// the default entry of the test's own desktop (support/test_desktop.h), so the test reads what
// it was really started with; message boxes are read and closed.
#include <sys/stat.h>

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/app_path.h"
#include "support/child_run.h"
#include "support/display.h"
#include "support/modal_helper.h"
#include "support/test_desktop.h"
#include "window/frmMain.h"
#include "window/link_label.h"

namespace {

constexpr const char* kSite = "http://zorla.test:8080/";
constexpr const char* kWebsite = "http://www.zorlarip.test/home/";
constexpr const char* kSearching = "Searching at Zorla...";
// For the tests that read the status after a search: the reset must not come in the middle,
// however long the machine takes over a search and its message box.
constexpr int kLongerThanAnyTest = 60 * 60 * 1000;

class MainWindowSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string app = appRoot.path().toStdString() + "/app";
    ::mkdir(app.c_str(), 0755);
    Platform::SetAppPathForTesting(app);
    TestSupport::AdoptStartedPrograms();
    TestSupport::TestDesktop::OfProcess().TakeStarted();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  void TearDown() override {
    TestSupport::WaitForAllChildren();
    Platform::ResetAppPathForTesting();
  }

  std::string Status() const { return form.lblStatus->text().toStdString(); }
  std::string BoxText() const { return form.txtBusca->text().toStdString(); }

  // The browsers started since the last call, each waited for until it ended: the arguments
  // its entry's Exec line gives, after checking that it saw the entry's assignment.
  std::vector<std::vector<std::string>> Started() const {
    TestSupport::WaitForAllChildren();
    std::vector<std::vector<std::string>> started;
    for (const TestSupport::StartedProgram& p : TestSupport::TestDesktop::OfProcess().TakeStarted()) {
      EXPECT_EQ(p.Name, "zr-browser");
      EXPECT_EQ(p.Env.count("ZR_BROWSER_ENV") == 1 ? p.Env.at("ZR_BROWSER_ENV") : "(unset)", "set");
      started.push_back(p.Args);
    }
    return started;
  }
  // The browser started with `address` as its one URI.
  std::vector<std::string> Browser(const std::string& address) const { return {"--new-window", address}; }

  QTemporaryDir appRoot;
  TestSupport::ModalBoxCloser boxes;
  frmMain form{kSite, kWebsite};
};

TEST_F(MainWindowSearch, SearchOpensTheSearchPageForTheTextAsItStands) {
  struct Case {
    const char* name;
    std::string text;
    bool byEnter;
  };
  form.tmrBusca->setInterval(kLongerThanAnyTest);
  const Case cases[] = {
      {"a word", "blue", false},
      {"an empty box still searches", "", false},
      {"pasted spaces and other characters go as they are", "a b&c=\"d\"/é", false},
      {"Enter in the box is the search button", "sky", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.tmrBusca->stop();
    form.lblStatus->setText(QStringLiteral("None"));
    form.txtBusca->setText(QString::fromStdString(c.text));
    if (c.byEnter) {
      form.txtBusca->setFocus();
      QTest::keyClick(form.txtBusca, Qt::Key_Return);
    } else {
      QTest::mouseClick(form.cmdBusca, Qt::LeftButton);
    }
    EXPECT_EQ(Status(), kSearching);
    EXPECT_TRUE(form.tmrBusca->isActive());
    EXPECT_EQ(Started(), std::vector<std::vector<std::string>>{Browser(kSite + ("search.php?q=" + c.text))});
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

// On a desktop whose browser is not installed (in a child process: GLib reads the desktop's
// folders once per process).
TEST_F(MainWindowSearch, SearchWithoutABrowserShowsTheMessageAndKeepsItsStatus) {
  if (TestSupport::ChildRow()) {
    form.tmrBusca->setInterval(kLongerThanAnyTest);
    form.txtBusca->setText(QStringLiteral("blue"));
    form.cmdBusca->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error while trying to open website :("});
    EXPECT_EQ(Status(), kSearching);
    EXPECT_TRUE(form.tmrBusca->isActive());
    return;
  }
  TestSupport::TestDesktop noBrowser;
  noBrowser.AddDefault("text/html", "browser.desktop", noBrowser.Bin() + "/uninstalled-browser %u");
  EXPECT_TRUE(TestSupport::ExitedCleanly(TestSupport::RunInChild("no browser", noBrowser)));
  EXPECT_TRUE(noBrowser.TakeStarted().empty());
}

// The reset is the timer's work: its interval, its restart by every search and what its
// timeout does are read from the timer itself, without five seconds of waiting.
TEST_F(MainWindowSearch, StatusReadsNoneFiveSecondsAfterTheLatestSearch) {
  EXPECT_EQ(form.tmrBusca->interval(), 5000);
  EXPECT_FALSE(form.tmrBusca->isActive());
  // A precise timer tells its remaining time to the millisecond; a coarse one may move its
  // end by 5 % either way, which would hide whether a second search starts it again.
  form.tmrBusca->setTimerType(Qt::PreciseTimer);

  form.cmdBusca->click();
  ASSERT_TRUE(form.tmrBusca->isActive());
  EXPECT_EQ(Status(), kSearching);
  const int afterFirst = form.tmrBusca->remainingTime();
  EXPECT_GE(afterFirst, 0);
  EXPECT_LE(afterFirst, 5000);

  // A second search while the first count runs starts the 5 seconds again. The search also
  // opens the browser, which takes its time, so the restart shows against the time the click
  // took: restarted, at least 5000 ms less that time remain; not restarted, at most what
  // remained before less that time, 100 ms fewer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.tmrBusca->remainingTime() < 4900; }));
  QElapsedTimer click;
  click.start();
  form.cmdBusca->click();
  const int afterSecond = form.tmrBusca->remainingTime();
  const qint64 spent = click.elapsed();
  EXPECT_TRUE(form.tmrBusca->isActive());
  EXPECT_GT(afterSecond, 4950 - spent) << "the second search did not start the count again";
  EXPECT_LE(afterSecond, 5000);

  // The count runs out. The reset does not look at what the status line shows, and it
  // comes once: the timer stops.
  form.lblStatus->setText(QStringLiteral("Getting HTML..."));
  ASSERT_TRUE(QMetaObject::invokeMethod(form.tmrBusca, "timeout"));
  EXPECT_EQ(Status(), "None");
  EXPECT_FALSE(form.tmrBusca->isActive());
  EXPECT_EQ(Started().size(), 2u);
}

TEST_F(MainWindowSearch, TypedSpaceGoesToTheEndAsPercent20AndNeverShows) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  struct Case {
    const char* name;
    const char* before;
    int caret;
    int selectionLength;  // selected from the caret on
    const char* typed;
    const char* after;
  };
  const Case cases[] = {
      {"a, space, b", "", 0, 0, "a b", "a%20b"},
      {"the caret before the first letter", "ab", 0, 0, " ", "ab%20"},
      {"typing goes on at the end", "ab", 0, 0, " x", "ab%20x"},
      {"selected text stays", "abc", 1, 1, " ", "abc%20"},
      {"two spaces", "a", 1, 0, "  ", "a%20%20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.txtBusca->setText(QString::fromUtf8(c.before));
    form.txtBusca->setFocus();
    form.txtBusca->setSelection(c.caret, c.selectionLength);
    if (c.selectionLength == 0) form.txtBusca->setCursorPosition(c.caret);
    QTest::keyClicks(form.txtBusca, QString::fromUtf8(c.typed));
    EXPECT_EQ(BoxText(), c.after);
    EXPECT_EQ(form.txtBusca->cursorPosition(), static_cast<int>(std::string(c.after).size()));
    EXPECT_FALSE(form.txtBusca->hasSelectedText());
  }

  // A space that arrives by pasting is no key press: it stays a space.
  QGuiApplication::clipboard()->setText(QStringLiteral("blue sky"));
  form.txtBusca->clear();
  QTest::keyClick(form.txtBusca, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(BoxText(), "blue sky");
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MainWindowSearch, FixedTextsAnswerOnceWhenTheLastCharacterCompletesThem) {
  struct Case {
    const char* typed;
    const char* message;  // nullptr: none
    std::size_t at;       // the 1-based character after which the message shows
  };
  const Case cases[] = {
      {"15/08/02", "...nunca volverá...", 8},
      {"15/08/021", "...nunca volverá...", 8},
      {"flymetothemoon", "Mr. X está al acecho!", 14},
      {"flymeTothemoon", nullptr, 0},
      {"FLYMETOTHEMOON", nullptr, 0},
      {"noise doctors gravedad", "Me hacias volar con o sin gravedad :D", 22},
      {"Noise doctors gravedad", nullptr, 0},
      {"noise%20doctors%20gravedad", "Me hacias volar con o sin gravedad :D", 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    form.txtBusca->clear();
    form.txtBusca->setFocus();
    const std::size_t before = boxes.Count();
    const QString typed = QString::fromUtf8(c.typed);
    std::vector<std::size_t> shown;  // after each character
    for (const QChar ch : typed) {
      QTest::keyClicks(form.txtBusca, QString(ch));
      shown.push_back(boxes.Count() - before);
    }
    std::vector<std::size_t> expected(shown.size(), 0);
    for (std::size_t i = c.at; c.message != nullptr && i <= expected.size(); ++i) expected[i - 1] = 1;
    EXPECT_EQ(shown, expected);
    if (c.message != nullptr && boxes.Count() > before) {
      const TestSupport::SeenBox& box = boxes.Boxes().back();
      EXPECT_EQ(box.text, c.message);
      EXPECT_EQ(box.title, "ZorlaRip");
      EXPECT_EQ(box.icon, QMessageBox::Information);
    }
  }

  // Any change counts, not only typing.
  const std::size_t before = boxes.Count();
  form.txtBusca->setText(QStringLiteral("flymetothemoon"));
  ASSERT_EQ(boxes.Count(), before + 1);
  EXPECT_EQ(boxes.Boxes().back().text, "Mr. X está al acecho!");
}

TEST_F(MainWindowSearch, WebSiteLinkAndMenuItemOpenTheProgramsSite) {
  QTest::mouseClick(form.lblWeb, Qt::LeftButton);
  EXPECT_EQ(Started(), std::vector<std::vector<std::string>>{Browser(kWebsite)});
  QTest::mouseClick(form.lblWeb, Qt::RightButton);
  EXPECT_EQ(Started().size(), 0u);
  form.mnuVisitWeb->trigger();
  EXPECT_EQ(Started(), std::vector<std::vector<std::string>>{Browser(kWebsite)});
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(Status(), "None");  // the web site is no search
}

TEST_F(MainWindowSearch, ScreenReadersMeetTheWebAddressAsALinkThatOpensTheSite) {
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(form.lblWeb);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Name).toStdString(), kWebsite);
  EXPECT_FALSE(link->state().focusable);  // the tab order stays the window's own
  QAccessibleActionInterface* actions = link->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(Started(), std::vector<std::vector<std::string>>{Browser(kWebsite)});
  EXPECT_EQ(boxes.Count(), 0u);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST_F(MainWindowSearch, AboutBoxOnF2AndTheMenuItem) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  QTest::keyClick(&form, Qt::Key_F2);
  form.mnuAbout->trigger();
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, boxes.Boxes()[1].text);

  const TestSupport::SeenBox& box = boxes.Boxes()[0];
  EXPECT_EQ(box.transientParent, form.windowHandle());  // placed over the window everywhere
  EXPECT_EQ(box.title, "ZorlaRip");
  EXPECT_EQ(box.icon, QMessageBox::Information);
  const std::vector<std::string> lines = Lines(box.text);
  ASSERT_EQ(lines.size(), 11u) << box.text;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a line break that is not CR LF: " << line;
  }
  EXPECT_EQ(lines[0], "About Zorla Rip v.1.0:");
  EXPECT_EQ(lines[1], "");
  EXPECT_NE(lines[2].find("Thanks to "), std::string::npos);
  EXPECT_NE(lines[2].find(std::string(kWebsite) + "forum/"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "First version released on: 08/23/2006");
  EXPECT_EQ(lines[5], "Last Update: 11/18/2006");
  EXPECT_EQ(lines[6].rfind("ID3 tagging module: ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7].rfind("E-mail contact: team@zorlarip.test ", 0), 0u) << lines[7];
  EXPECT_NE(lines[7].find("Zorla in the subject"), std::string::npos) << lines[7];
  EXPECT_EQ(lines[8].rfind("Beta testing by: ", 0), 0u) << lines[8];
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "Thanks to you too ;)");
}

}  // namespace
