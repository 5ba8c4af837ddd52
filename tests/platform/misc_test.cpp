// The application folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include "platform/app_path.h"

using namespace Platform;

namespace {

TEST(AppPath, IsTheExecutablesFolderUnlessOverridden) {
  char exe[4096];
  // readlink returns the length and writes no terminating zero, so the expected string is built
  // from exactly n bytes.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string expected(exe, static_cast<std::size_t>(n));
  // Cutting at the last slash leaves the folder, so /a/b/tests becomes /a/b.
  expected.erase(expected.rfind('/'));
  EXPECT_EQ(AppPath(), expected);
  EXPECT_EQ(AppPath(), QCoreApplication::applicationDirPath().toStdString());

  SetAppPathForTesting("/tmp/somewhere//");
  EXPECT_EQ(AppPath(), "/tmp/somewhere");
  ResetAppPathForTesting();
  EXPECT_EQ(AppPath(), expected);
}

}  // namespace
