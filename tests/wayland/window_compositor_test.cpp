// The main window as the Wayland compositor holds it, read through the compositor's own
// debug streams (weston --debug; `weston-debug proto` is every request and event on every
// connection as the compositor sees it, `weston-debug scene-graph` the windows it shows): the
// application id a dock matches with the desktop entry, the fixed size as minimum = maximum,
// and the maximise button of Qt's own title bar, which must leave the window and the message
// boxes as they were.
#include <QApplication>
#include <QPointer>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include "platform_ui/msgbox.h"
#include "support/display.h"
#include "support/presented_frame.h"
#include "window/frmMain.h"

namespace {

constexpr int kWaitMs = 10000;
// A toplevel given the program's title, and the connection it belongs to.
const QString kTitled =
    QStringLiteral("client (0x[0-9a-f]+) rq (xdg_toplevel@\\d+)\\.set_title\\(\"Zorla Rip v\\.1\\.0\"\\)");

// One weston-debug stream, read while the test runs. The compositor writes it into a file:
// into a pipe, a write after the reader has gone would end the compositor (SIGPIPE).
class CompositorStream {
 public:
  explicit CompositorStream(const QString& scope) : file(folder.filePath(scope)) {
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("weston-debug"), {QStringLiteral("-o"), file.fileName(), scope});
  }
  ~CompositorStream() {
    process.kill();
    process.waitForFinished();
  }
  bool Started() { return process.waitForStarted(); }
  // The whole lines written so far.
  const QString& Text() {
    if (file.isOpen() || file.open(QIODevice::ReadOnly)) {
      pending += file.readAll();
      const qsizetype lines = pending.lastIndexOf('\n') + 1;
      text += QString::fromUtf8(pending.left(lines));
      pending.remove(0, lines);
    }
    return text;
  }
  // Waits until the stream holds a match of `pattern` after offset `from`; returns its end,
  // or -1.
  qsizetype WaitFor(const QRegularExpression& pattern, qsizetype from = 0) {
    qsizetype end = -1;
    const bool found = QTest::qWaitFor(
        [&] {
          const QRegularExpressionMatch match = pattern.match(Text(), from);
          if (match.hasMatch()) end = match.capturedEnd();
          return end >= 0;
        },
        kWaitMs);
    return found ? end : -1;
  }
  bool Finished() { return process.waitForFinished(kWaitMs); }

 private:
  QTemporaryDir folder;
  QFile file;
  QProcess process;
  QByteArray pending;  // a line not yet whole
  QString text;
};

// The requests of one connection to one protocol object, as the log writes them.
QString Request(const QString& client, const QString& object, const QString& request) {
  return QStringLiteral("client %1 rq %2\\.%3").arg(client, object, request);
}

class WindowOnTheCompositor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestSupport::OnWayland()) GTEST_SKIP() << "these are checks of a Wayland compositor";
    if (QStandardPaths::findExecutable(QStringLiteral("weston-debug")).isEmpty()) {
      GTEST_SKIP() << "weston-debug (package weston) reads what the compositor holds";
    }
    proto = std::make_unique<CompositorStream>(QStringLiteral("proto"));
    ASSERT_TRUE(proto->Started());
    // The stream is subscribed once the tool lets go of the debug interface.
    ASSERT_GE(proto->WaitFor(QRegularExpression(QStringLiteral("weston_debug_v1@\\d+\\.destroy"))), 0)
        << "the compositor offers no debug streams: run it with --debug";

    form = std::make_unique<frmMain>("http://127.0.0.1:1/", "http://rip.example/");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The window's toplevel: the one named with the window's title, on the program's
    // connection.
    const QRegularExpression titled(kTitled);
    ASSERT_GE(proto->WaitFor(titled), 0);
    const QRegularExpressionMatch match = titled.match(proto->Text());
    client = match.captured(1);
    toplevel = match.captured(2);
  }

  // The width and height of the latest `request` to the window's toplevel (or to `object`).
  QSize LatestSize(const QString& request, QString object = {}) {
    if (object.isEmpty()) object = toplevel;
    QSize size;
    QRegularExpressionMatchIterator all =
        QRegularExpression(Request(client, object, request) + QStringLiteral("\\((\\d+), (\\d+)"))
            .globalMatch(proto->Text());
    while (all.hasNext()) {
      const QRegularExpressionMatch m = all.next();
      size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return size;
  }

  void PressMaximise(QWidget& widget, const QString& object);

  std::unique_ptr<CompositorStream> proto;
  std::unique_ptr<frmMain> form;
  QString client, toplevel;
};

TEST_F(WindowOnTheCompositor, KnowsTheWindowByTheDesktopEntrysId) {
  // The compositor's own description of the window: its role, title and application id,
  // by which docks and task switchers find share/applications/example.zorlarip.ZorlaRip.desktop.
  // The compositor shows the window once its first frame is in: the scene is read again
  // until the program's window is in it.
  const QString ours = QStringLiteral("role xdg_toplevel, PID %1, surface ID").arg(QCoreApplication::applicationPid());
  QString scene;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        CompositorStream dump(QStringLiteral("scene-graph"));
        scene = dump.Started() && dump.Finished() ? dump.Text() : QString();
        return scene.contains(ours);
      },
      kWaitMs))
      << scene.toStdString();
  const QString window = scene.mid(scene.indexOf(ours)).section(QLatin1Char('\n'), 0, 0);
  EXPECT_TRUE(window.contains(QStringLiteral("top-level window 'Zorla Rip v.1.0' of example.zorlarip.ZorlaRip")))
      << window.toStdString();
}

TEST_F(WindowOnTheCompositor, HasItsFixedSizeAsMinimumAndMaximum) {
  ASSERT_GE(proto->WaitFor(QRegularExpression(Request(client, toplevel, QStringLiteral("set_max_size")))), 0);
  const QSize minimum = LatestSize(QStringLiteral("set_min_size"));
  const QSize maximum = LatestSize(QStringLiteral("set_max_size"));
  EXPECT_EQ(minimum, maximum);
  // The client area with the menu bar, in logical pixels.
  const QSize window(345, 403 + form->menuBar()->height());
  ASSERT_EQ(form->size(), window);
#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
  // Qt before 6.7 gives the window's size without the title bar and borders it draws
  // itself, although the protocol counts them (the window geometry below).
  EXPECT_EQ(maximum, window);
#else
  EXPECT_EQ(maximum, LatestSize(QStringLiteral("set_window_geometry\\(0, 0, "), QStringLiteral("xdg_surface@\\d+")));
#endif
}

// Presses the maximise button of Qt's title bar over `widget` (the compositor's `object`),
// and checks that the window stays as it was, on the compositor too.
void WindowOnTheCompositor::PressMaximise(QWidget& widget, const QString& object) {
  const QSize size = widget.size();
  const QImage picture = widget.grab().toImage();
  QWindow* window = widget.windowHandle();
  ASSERT_NE(window, nullptr);
  const qsizetype before = proto->Text().size();

  // What the maximise button of Qt's title bar does when pressed.
  window->setWindowStates(window->windowStates() ^ Qt::WindowMaximized);

  // The window takes the request back at once, and the compositor, which reads both before
  // it answers, never configures the maximised state.
  const qsizetype asked =
      proto->WaitFor(QRegularExpression(Request(client, object, QStringLiteral("set_maximized"))), before);
  ASSERT_GE(asked, 0);
  const qsizetype withdrawn =
      proto->WaitFor(QRegularExpression(Request(client, object, QStringLiteral("unset_maximized"))), asked);
  ASSERT_GE(withdrawn, 0) << "the window stays maximised";
  // A frame shown after both: had the compositor configured the maximised state, a frame of
  // the fixed size would end the connection (and this test) with a protocol error.
  widget.repaint();
  ASSERT_GE(proto->WaitFor(QRegularExpression(QStringLiteral("client %1 rq wl_surface@\\d+\\.commit").arg(client)),
                           withdrawn),
            0);
  const QString answers = proto->Text().mid(asked);
  EXPECT_FALSE(answers.contains(
      QRegularExpression(QStringLiteral("client %1 ev %2\\.configure\\([1-9]").arg(client, object))))
      << answers.toStdString();
  EXPECT_FALSE(answers.contains(QStringLiteral("client %1 ev wl_display@1.error").arg(client)))
      << answers.toStdString();

  EXPECT_FALSE(window->windowStates() & Qt::WindowMaximized);
  EXPECT_EQ(widget.size(), size);
  EXPECT_EQ(widget.grab().toImage(), picture);
}

TEST_F(WindowOnTheCompositor, MaximiseButtonLeavesTheWindowAsItWas) {
  PressMaximise(*form, toplevel);
}

TEST_F(WindowOnTheCompositor, MaximiseButtonLeavesAMessageBoxAsItWas) {
  const qsizetype before = proto->Text().size();
  bool pressed = false;
  // Inside the box's own event loop, once the compositor shows it.
  QTimer::singleShot(0, [&] {
    QWidget* box = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          box = QApplication::activeModalWidget();
          return box != nullptr && box->windowHandle() != nullptr && box->windowHandle()->isExposed();
        },
        kWaitMs);
    if (shown) {
      // The box's toplevel: the first one given the title after the window's.
      const QRegularExpression titled(kTitled);
      const bool named = proto->WaitFor(titled, before) >= 0;
      EXPECT_TRUE(named);
      if (named) PressMaximise(*box, titled.match(proto->Text(), before).captured(2));
      pressed = true;
    }
    if (box != nullptr) {
      TestSupport::AfterPresentedFrame close(box->windowHandle(), [box = QPointer<QWidget>(box)] {
        if (box != nullptr) box->close();
      });
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            close.RunIfOverdue();
            return close.Done();
          },
          kWaitMs));
    }
  });
  Platform::ShowMessage(form.get(), "A box of fixed size", Platform::MsgIcon::Information, "Zorla Rip v.1.0");
  EXPECT_TRUE(pressed) << "the box was not shown";
}

}  // namespace
