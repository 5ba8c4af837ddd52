// Entry point of the suites that need Qt: one QApplication for the whole run, on the
// offscreen platform unless the caller chose another one (a real display under xvfb), and a
// desktop of the tests' own before anything asks GLib, so no test reaches the machine's
// browser or player.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/test_desktop.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestSupport::TestDesktop::ForThisProcess();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
