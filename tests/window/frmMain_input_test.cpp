// Keyboard and mouse behaviour of the main window: focus and tab order, Enter and Esc, the
// access keys, F2, and the click in the address box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "download/app_folder.h"
#include "support/display.h"
#include "support/test_desktop.h"
#include "support/modal_helper.h"
#include "window/frmMain.h"
#include "window/url_text_box.h"

namespace {

class MainWindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The buttons really run their commands, with every message answered and no program
    // started: the download against a site that is not there, the search and the web-site
    // link with the test desktop's recording browser; F2's About box is closed.
    folder.WriteDirs("x/\n");
    TestSupport::AdoptStartedPrograms();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  void TearDown() override { TestSupport::WaitForAllChildren(); }

  std::string FocusName() const {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName().toStdString() : "(none)";
  }

  // Sends `key` to whatever has the focus.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : static_cast<QWidget*>(&form), key, modifiers);
  }

  TestSupport::TempAppFolder folder;
  TestSupport::ModalBoxCloser boxes;
  frmMain form{"http://127.0.0.1:1/", "http://rip.example/"};
};

TEST_F(MainWindowInput, SearchBoxHasTheFocusAtStart) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  EXPECT_EQ(FocusName(), "txtBusca");
}

TEST_F(MainWindowInput, TabVisitsTheControlsInOrderAndSkipsDisabledOnes) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  struct Case {
    bool cancelEnabled;
    std::vector<std::string> visits;
  };
  const Case cases[] = {
      {false, {"cmdBusca", "txtURL", "chkLaunch", "cmdDescarga", "chkID3", "txtBusca"}},
      {true, {"cmdBusca", "txtURL", "chkLaunch", "cmdDescarga", "cmdCancel", "chkID3", "txtBusca"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelEnabled ? "cancel enabled" : "cancel disabled");
    form.cmdCancel->setEnabled(c.cancelEnabled);
    form.txtBusca->setFocus();
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < c.visits.size(); ++i) {
      Press(Qt::Key_Tab);
      seen.push_back(FocusName());
    }
    EXPECT_EQ(seen, c.visits);
  }
  // Tab leaves the multi-line address box instead of going into its text.
  EXPECT_TRUE(form.txtURL->toPlainText().isEmpty());
}

// Which command button each key press activates, wherever the focus is.
TEST_F(MainWindowInput, EnterAndEscapeActivateTheCommandButtons) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  struct Case {
    const char* focus;
    Qt::Key key;
    bool cancelEnabled;
    const char* clicked;  // nullptr: no button
  };
  const Case cases[] = {
      {"txtBusca", Qt::Key_Return, false, "cmdBusca"},
      {"txtBusca", Qt::Key_Enter, false, "cmdBusca"},
      {"txtURL", Qt::Key_Return, false, "cmdBusca"},
      {"chkLaunch", Qt::Key_Return, false, "cmdBusca"},
      {"chkID3", Qt::Key_Return, false, "cmdBusca"},
      {"cmdBusca", Qt::Key_Return, false, "cmdBusca"},
      {"cmdDescarga", Qt::Key_Return, false, "cmdDescarga"},
      {"cmdCancel", Qt::Key_Return, true, "cmdCancel"},
      {"txtBusca", Qt::Key_Escape, false, nullptr},
      {"txtURL", Qt::Key_Escape, false, nullptr},
      {"txtBusca", Qt::Key_Escape, true, "cmdCancel"},
      {"txtURL", Qt::Key_Escape, true, "cmdCancel"},
      {"chkID3", Qt::Key_Escape, true, "cmdCancel"},
      {"cmdDescarga", Qt::Key_Escape, true, "cmdCancel"},
  };
  QPushButton* const buttons[] = {form.cmdBusca, form.cmdDescarga, form.cmdCancel};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " key " + std::to_string(c.key) +
                 (c.cancelEnabled ? " cancel enabled" : " cancel disabled"));
    form.cmdCancel->setEnabled(c.cancelEnabled);
    // A command's message box may have taken the activation from the window.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWidget* focus = form.findChild<QWidget*>(QString::fromLatin1(c.focus));
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    ASSERT_EQ(FocusName(), c.focus);

    std::vector<std::string> clicked;
    std::vector<QMetaObject::Connection> connections;
    for (QPushButton* button : buttons) {
      connections.push_back(QObject::connect(button, &QPushButton::clicked, [&clicked, button] {
        clicked.push_back(button->objectName().toStdString());
      }));
    }
    Press(c.key);
    for (const auto& connection : connections) QObject::disconnect(connection);

    const std::vector<std::string> expected =
        c.clicked != nullptr ? std::vector<std::string>{c.clicked} : std::vector<std::string>{};
    EXPECT_EQ(clicked, expected);
  }
}

TEST_F(MainWindowInput, EnterInTheAddressBoxAddsNoNewLine) {
  form.txtURL->setFocus();
  QTest::keyClicks(form.txtURL, QStringLiteral("abc"));
  QSignalSpy searched(form.cmdBusca, &QPushButton::clicked);
  Press(Qt::Key_Return);
  QTest::keyClicks(form.txtURL, QStringLiteral("d"));
  EXPECT_EQ(searched.count(), 1);
  EXPECT_EQ(form.txtURL->toPlainText(), QStringLiteral("abcd"));
}

TEST_F(MainWindowInput, AccessKeysAndF2) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  QSignalSpy search(form.cmdBusca, &QPushButton::clicked);
  QSignalSpy download(form.cmdDescarga, &QPushButton::clicked);
  QSignalSpy about(form.mnuAbout, &QAction::triggered);

  QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
  QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
  QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
  QTest::keyClick(&form, Qt::Key_G, Qt::AltModifier);
  QTest::keyClick(&form, Qt::Key_F2);
  // Access keys click with a short animation; let it finish.
  EXPECT_TRUE(QTest::qWaitFor([&] { return download.count() == 1; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return search.count() == 1; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.chkLaunch->isChecked(); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.chkID3->isChecked(); }));
  EXPECT_EQ(about.count(), 1);

  // The cancel button's access key does nothing while the button is disabled. A click it
  // started would come before the one of the search key pressed after it.
  QSignalSpy cancel(form.cmdCancel, &QPushButton::clicked);
  // The commands' message boxes may have taken the activation, and access keys go to the
  // active window.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
  QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return search.count() == 2; })) << search.count();
  EXPECT_EQ(cancel.count(), 0);
}

TEST_F(MainWindowInput, AClickInTheAddressBoxSelectsAllOfIt) {
  const QString address = QStringLiteral("http://www.zorla.example/song.php?id=12345");
  form.txtURL->setPlainText(address);
  QWidget* area = form.txtURL->viewport();
  for (const QPoint at : {QPoint(3, 3), QPoint(60, 5), area->rect().center(),
                          QPoint(area->width() - 4, area->height() - 4)}) {
    SCOPED_TRACE(at.x());
    QTextCursor caret = form.txtURL->textCursor();
    caret.setPosition(5);
    form.txtURL->setTextCursor(caret);
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, at);
    const QTextCursor selection = form.txtURL->textCursor();
    EXPECT_EQ(selection.selectedText(), address);
    EXPECT_EQ(selection.selectionStart(), 0);
  }
  // A double click (selecting a word first) still ends with the whole address selected.
  QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
  EXPECT_EQ(form.txtURL->textCursor().selectedText(), address);

  // A right click is not a click of the box.
  QTextCursor caret = form.txtURL->textCursor();
  caret.setPosition(3);
  form.txtURL->setTextCursor(caret);
  QTest::mouseClick(area, Qt::RightButton, Qt::NoModifier, QPoint(20, 5));
  EXPECT_FALSE(form.txtURL->textCursor().hasSelection());
}

TEST_F(MainWindowInput, AClickInAnEmptyAddressBoxSelectsNothing) {
  if (!TestSupport::WindowsActivate()) GTEST_SKIP() << TestSupport::kNoSeat;
  QTest::mouseClick(form.txtURL->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(form.txtURL->textCursor().hasSelection());
  EXPECT_EQ(FocusName(), "txtURL");
}

}  // namespace
