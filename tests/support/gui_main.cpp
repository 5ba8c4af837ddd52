// Entry point of the suites that need Qt: one QApplication for the whole run, on the
// offscreen platform unless the caller chose another one (a real display under xvfb), and a
// desktop of the tests' own before anything asks GLib, so no test reaches the machine's
// browser or player.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/test_desktop.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestSupport::TestDesktop::ForThisProcess();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Qt 6.4's Wayland client can deadlock as it tears its display down: the display's
  // destructor waits for its event thread, which waits in wl_display_read_events for events
  // that never come. On Wayland the suite ends once its results are out, without that
  // teardown (seen about once in ten runs on a loaded machine).
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
