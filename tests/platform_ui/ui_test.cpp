// The window's half of the platform layer: the code page bridge, message boxes, events.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform_ui/ansi.h"
#include "platform_ui/events.h"
#include "platform_ui/msgbox.h"
#include "support/modal_helper.h"

using namespace Platform;

namespace {

TEST(Ansi, EveryByteRoundTripsAndMissingCharactersBecomeQuestionMarks) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const QString text = AnsiToQString(all);
  EXPECT_EQ(text.size(), 256);
  EXPECT_EQ(text.at(0x80), QChar(0x20AC));  // euro sign
  EXPECT_EQ(text.at(0x81), QChar(0x0081));  // undefined byte keeps its value
  EXPECT_EQ(text.at(0xE9), QChar(0x00E9));
  EXPECT_EQ(QStringToAnsi(text), all);
  EXPECT_EQ(QStringToAnsi(QString::fromUtf8("a\xE4\xB8\xAD" "b")), "a?b");
}

TEST(ShowMessage, ShowsAModalBoxWithTextTitleAndIcon) {
  TestSupport::ModalBoxCloser closer;
  ShowMessage(nullptr, "Error Trying Connection!", MsgIcon::Error);
  ShowMessage(nullptr, "<b>Artist</b> & co", MsgIcon::Information, kBoxTitle);
  ASSERT_EQ(closer.Count(), 2u);
  EXPECT_EQ(closer.Boxes()[0].text, "Error Trying Connection!");
  EXPECT_EQ(closer.Boxes()[0].title, "ZorlaRip");
  EXPECT_EQ(closer.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(closer.Boxes()[1].text, "<b>Artist</b> & co");
  EXPECT_EQ(closer.Boxes()[1].title, "Zorla Rip v.1.0");
  EXPECT_EQ(closer.Boxes()[1].icon, QMessageBox::Information);
  EXPECT_EQ(closer.Boxes()[1].format, Qt::PlainText);  // names from the network are not markup
}

TEST(ShowMessage, ABoxNamesItsParentsWindowAsItsTransientParent) {
  // A compositor places a box over the window it names; a control of the window names it too.
  QWidget window;
  auto* control = new QWidget(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  TestSupport::ModalBoxCloser closer;
  ShowMessage(&window, "over the window", MsgIcon::Information);
  ShowMessage(control, "over the control's window", MsgIcon::Information);
  ASSERT_EQ(closer.Count(), 2u);
  EXPECT_EQ(closer.Boxes()[0].transientParent, window.windowHandle());
  EXPECT_EQ(closer.Boxes()[1].transientParent, window.windowHandle());
}

TEST(DoEvents, RunsPendingEvents) {
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  for (int i = 0; i < 50 && !ran; ++i) DoEvents();
  EXPECT_TRUE(ran);
}

}  // namespace
