#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/desktop_fixture.h"
#include "platform/shell.h"

using namespace Platform;

namespace {

class RecordingRunner {
 public:
  explicit RecordingRunner(bool succeed = true) {
    SetProcessRunner([this, succeed](const std::vector<std::string>& argv) {
      started.push_back(argv);
      return succeed;
    });
  }
  ~RecordingRunner() { ResetProcessRunner(); }
  std::vector<std::vector<std::string>> started;
};

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"http://h/search.php?q=blue sky", {"http://h/search.php?q=blue", "sky"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a\\\\b", {"a\\\\b"}},         // backslashes not before a quote are literal
      {"\\\"a\\\"", {"\"a\""}},       // \" is a literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},  // \\" is one backslash, then the quote closes
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(ShellExecute, DefaultActionOpensTheDocumentThroughTheDesktop) {
  QTemporaryDir dir;
  const std::string song = dir.path().toStdString() + "/-song.mp3";
  std::ofstream(song) << "x";
  RecordingRunner runner;
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const std::intptr_t result = ShellExecute(nullptr, "", "-song.mp3", "", "", SW_SHOWNORMAL);
  QDir::setCurrent(cwd);
  EXPECT_GT(result, 32);
  ASSERT_EQ(runner.started.size(), 1u);
  ASSERT_EQ(runner.started[0].size(), 2u);
  EXPECT_EQ(QFileInfo(QString::fromStdString(runner.started[0][0])).fileName(), "xdg-open");
  // A relative name that looks like an option reaches the opener as an absolute path.
  EXPECT_EQ(runner.started[0][1], QFileInfo(QString::fromStdString(song)).absoluteFilePath().toStdString());
}

TEST(ShellExecute, FailuresStartNothing) {
  QTemporaryDir dir;
  RecordingRunner runner;
  EXPECT_EQ(ShellExecute(nullptr, "", dir.path().toStdString() + "/absent.mp3", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  EXPECT_EQ(ShellExecute(nullptr, "", "", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  EXPECT_EQ(ShellExecute(nullptr, "print", "/bin/true", "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
  EXPECT_EQ(ShellExecute(nullptr, "open", "/bin/true", "", dir.path().toStdString() + "/nowhere", SW_SHOWNORMAL),
            SE_ERR_PNF);
  EXPECT_TRUE(runner.started.empty());

  RecordingRunner refusing(false);
  EXPECT_LE(ShellExecute(nullptr, "open", "/bin/true", "", "", SW_SHOWNORMAL), 32);
}

TEST(ShellExecute, OpenStartsTheProgramWithItsArguments) {
  RecordingRunner runner;
  EXPECT_GT(ShellExecute(nullptr, "open", "true", "a \"b c\"", "", SW_SHOWNORMAL), 32);
  EXPECT_GT(ShellExecuteArgs(nullptr, "open", "/bin/true", {"http://h/q=blue sky; rm -rf x"}, "", SW_SHOWNORMAL), 32);
  ASSERT_EQ(runner.started.size(), 2u);
  EXPECT_EQ(runner.started[0].size(), 3u);
  EXPECT_EQ(QFileInfo(QString::fromStdString(runner.started[0][0])).fileName(), "true");
  EXPECT_EQ(runner.started[0][1], "a");
  EXPECT_EQ(runner.started[0][2], "b c");
  EXPECT_EQ(runner.started[1], (std::vector<std::string>{"/bin/true", "http://h/q=blue sky; rm -rf x"}));
}

// The real runner: the program runs detached, with its arguments untouched, and leaves no
// child of ours behind.
TEST(ShellExecute, RealStartIsDetachedAndLeavesNoZombie) {
  QTemporaryDir dir;
  const std::string marker = dir.path().toStdString() + "/made by touch; $(x)";
  ASSERT_GT(ShellExecuteArgs(nullptr, "open", "touch", {marker}, "", SW_SHOWNORMAL), 32);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!QFileInfo::exists(QString::fromStdString(marker)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(marker)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child to reap: nothing was left over
  EXPECT_EQ(errno, ECHILD);

  EXPECT_LE(ShellExecute(nullptr, "open", dir.path().toStdString() + "/not-a-program", "", "", SW_SHOWNORMAL), 32);
}

TEST(FindExecutable, FollowsTheDesktopsAssociation) {
  TestSupport::FakeDesktop desktop;
  const std::string browser = desktop.MakeProgram("zr-browser");
  const std::string page = desktop.Root() + "/TempHtm.html";
  std::ofstream(page) << "\"<HTML><\\HTML>\"\r\n";
  std::string result = "untouched";

  desktop.Associate("text/html", browser);
  EXPECT_GT(FindExecutable(page, "", result), 32);
  EXPECT_EQ(result, browser);
  EXPECT_GT(FindExecutable("TempHtm.html", desktop.Root(), result), 32);
  EXPECT_EQ(result, browser);

  // A program named without a folder is found on PATH; a quoted Exec program is unquoted.
  desktop.Associate("text/html", "sh", " -c x %u");
  EXPECT_GT(FindExecutable(page, "", result), 32);
  EXPECT_EQ(QFileInfo(QString::fromStdString(result)).fileName(), "sh");
  desktop.Associate("text/html", "\"" + browser + "\"");
  EXPECT_GT(FindExecutable(page, "", result), 32);
  EXPECT_EQ(result, browser);

  // An entry whose program does not exist is no association.
  desktop.Associate("text/html", desktop.Root() + "/bin/gone");
  EXPECT_EQ(FindExecutable(page, "", result), SE_ERR_NOASSOC);
  EXPECT_EQ(result, "");

  // A file of no known type has no association on any desktop.
  const std::string blob = desktop.Root() + "/blob.zr-unknown";
  std::ofstream(blob, std::ios::binary) << std::string("\x01\x02\x00\xff", 4);
  result = "untouched";
  EXPECT_EQ(FindExecutable(blob, "", result), SE_ERR_NOASSOC);
  EXPECT_EQ(result, "");

  EXPECT_EQ(FindExecutable(desktop.Root() + "/absent.html", "", result), SE_ERR_FNF);
}

}  // namespace
