// The shell layer on a desktop of the test's own (support/test_desktop.h): the desktop of this
// process associates web pages with a browser behind `env` and MP3 files with a player, both
// the recording program; the cases that need another desktop run in a child process.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "support/child_run.h"
#include "support/test_desktop.h"

using namespace Platform;
using TestSupport::StartedProgram;
using TestSupport::TestDesktop;

namespace {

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

// The programs this process started, each waited for until it ended.
std::vector<StartedProgram> Started() {
  TestSupport::WaitForAllChildren();
  return TestDesktop::OfProcess().TakeStarted();
}

class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestSupport::AdoptStartedPrograms();
    Started();
  }
  void TearDown() override { TestSupport::WaitForAllChildren(); }
  std::string Dir() const { return dir_.path().toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(ShellExecuteTest, DefaultActionOpensTheDocumentWithTheDesktopsApplication) {
  const std::string song = Dir() + "/-song.mp3";
  std::ofstream(song) << "x";
  int events = 0;
  // A relative name, and one that looks like an option: the player gets the absolute path.
  EXPECT_GT(ShellExecute(nullptr, "", "-song.mp3", "", Dir(), SW_SHOWNORMAL, [&events] { ++events; }), 32);
  const std::vector<StartedProgram> started = Started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Name, "zr-player");
  EXPECT_EQ(started[0].Args, std::vector<std::string>{song});
  EXPECT_GE(events, 1);
}

TEST_F(ShellExecuteTest, WithoutAnApplicationTheDocumentGoesToXdgOpen) {
  TestDesktop::OfProcess().AddRecorder("xdg-open");  // first on this desktop's PATH
  const std::string notes = Dir() + "/notes.zr-unknown-type";
  std::ofstream(notes) << "\x01\x02";
  EXPECT_GT(ShellExecute(nullptr, "", notes, "", "", SW_SHOWNORMAL), 32);
  const std::vector<StartedProgram> started = Started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Name, "xdg-open");
  EXPECT_EQ(started[0].Args, std::vector<std::string>{notes});
  std::remove((TestDesktop::OfProcess().Bin() + "/xdg-open").c_str());
}

TEST_F(ShellExecuteTest, OpenStartsTheProgramWithItsArgumentsUntouched) {
  EXPECT_GT(ShellExecute(nullptr, "open", "zr-player", "a \"b c\"", "", SW_SHOWNORMAL), 32);
  std::vector<StartedProgram> started = Started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Args, (std::vector<std::string>{"a", "b c"}));

  const std::string hostile = "http://h/q=blue sky; rm -rf x $(y) `z`";
  EXPECT_GT(ShellExecuteArgs(nullptr, "open", TestDesktop::OfProcess().Bin() + "/zr-player", {hostile}, Dir(),
                             SW_SHOWNORMAL),
            32);
  started = Started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].Args, std::vector<std::string>{hostile});
}

TEST_F(ShellExecuteTest, FailuresStartNothing) {
  EXPECT_EQ(ShellExecute(nullptr, "", Dir() + "/absent.mp3", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  EXPECT_EQ(ShellExecute(nullptr, "", "", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  EXPECT_EQ(ShellExecute(nullptr, "print", "zr-player", "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
  EXPECT_EQ(ShellExecute(nullptr, "open", "zr-player", "", Dir() + "/nowhere", SW_SHOWNORMAL), SE_ERR_PNF);
  EXPECT_EQ(ShellExecute(nullptr, "open", Dir() + "/not-a-program", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  EXPECT_FALSE(TestSupport::HasChild());
}

TEST(FindExecutable, AnswersFromTheDesktopsAssociations) {
  const TestDesktop& desktop = TestDesktop::OfProcess();
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  const std::string page = root + "/TempHtm.html";
  std::ofstream(page) << "\"<HTML><\\HTML>\"\r\n";
  std::string result = "untouched";

  // The browser's entry starts `env` with an assignment: the program is the one after it.
  EXPECT_GT(FindExecutable(page, "", result), 32);
  EXPECT_EQ(result, desktop.Bin() + "/zr-browser");
  result.clear();
  EXPECT_GT(FindExecutable("TempHtm.html", root, result), 32);
  EXPECT_EQ(result, desktop.Bin() + "/zr-browser");

  // The type comes from the content where the name says nothing.
  const std::string song = root + "/song.zr-unknown";
  std::ofstream(song, std::ios::binary) << std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) << std::string(64, '\0');
  EXPECT_GT(FindExecutable(song, "", result), 32);
  EXPECT_EQ(result, desktop.Bin() + "/zr-player");

  // A file of no known type has no association on any desktop.
  const std::string blob = root + "/blob.zr-unknown";
  std::ofstream(blob, std::ios::binary) << std::string("\x01\x02\x00\xff", 4);
  result = "untouched";
  EXPECT_EQ(FindExecutable(blob, "", result), SE_ERR_NOASSOC);
  EXPECT_EQ(result, "");

  EXPECT_EQ(FindExecutable(root + "/absent.html", "", result), SE_ERR_FNF);
  EXPECT_EQ(FindExecutable(root, "", result), SE_ERR_FNF);  // a folder is no document
}

// ---- no process for a lookup -----------------------------------------------------------

// From here on, this process is killed (SIGSYS) at its first attempt to start a program or
// to become two processes; threads stay allowed. False where the filter cannot be built.
bool ForbidNewProcesses() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  const auto kill = [&filter](int nr) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  };
  kill(__NR_execve);
  kill(__NR_execveat);
#ifdef __NR_fork
  kill(__NR_fork);
#endif
#ifdef __NR_vfork
  kill(__NR_vfork);
#endif
  // clone3 keeps its flags in memory, out of the filter's sight: it is refused as unknown,
  // and the C library falls back to clone.
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
  // clone: a thread (CLONE_THREAD) is allowed, a new process is not.
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3));
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The lookups answer in this process: under a filter that kills the process at its first
// attempt to start anything, they still answer. The control row shows that the filter
// really catches a start.
TEST(FindExecutable, StartsNoProcess) {
  if (const auto row = TestSupport::ChildRow()) {
    if (!ForbidNewProcesses()) std::_Exit(77);
    if (*row == "control") {
      std::system("true");  // must not return
      std::_Exit(0);
    }
    const TestDesktop& desktop = TestDesktop::OfProcess();
    const std::string page = desktop.Root() + "/TempHtm.html";
    std::string result;
    EXPECT_GT(FindExecutable(page, "", result), 32);
    EXPECT_EQ(result, desktop.Bin() + "/zr-browser");
    const std::string blob = desktop.Root() + "/blob.zr-unknown";
    EXPECT_EQ(FindExecutable(blob, "", result), SE_ERR_NOASSOC);
    EXPECT_EQ(FindExecutable(desktop.Root() + "/absent.html", "", result), SE_ERR_FNF);
    std::fflush(stdout);
    // Leave at once: the checks at a normal end (the leak checker's among them) would
    // start a process of their own.
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  TestDesktop desktop;
  desktop.AddStandardApps();
  std::ofstream(desktop.Root() + "/TempHtm.html") << "\"<HTML><\\HTML>\"\r\n";
  std::ofstream(desktop.Root() + "/blob.zr-unknown", std::ios::binary) << std::string("\x01\x02\x00\xff", 4);

  const int control = TestSupport::RunInChild("control", desktop);
  if (WIFEXITED(control) && WEXITSTATUS(control) == 77) GTEST_SKIP() << "no process filter on this machine";
  ASSERT_TRUE(WIFSIGNALED(control) && WTERMSIG(control) == SIGSYS) << "the filter let a start through: " << control;

  const int guarded = TestSupport::RunInChild("guarded", desktop);
  EXPECT_TRUE(TestSupport::ExitedCleanly(guarded))
      << (WIFSIGNALED(guarded) && WTERMSIG(guarded) == SIGSYS ? "a lookup tried to start a process"
                                                               : "the child's checks failed (see its output)");
  EXPECT_TRUE(desktop.TakeStarted().empty());
}

// Whatever the layer starts is not left as a child of the caller: not while it runs, not
// as a zombie once it has ended. (In a child, because the test process adopts its orphans.)
TEST(ShellExecute, StartedProgramsAreNeverChildrenOfTheCaller) {
  if (const auto row = TestSupport::ChildRow()) {
    const TestDesktop& desktop = TestDesktop::OfProcess();
    const std::string song = desktop.Root() + "/song.mp3";
    EXPECT_GT(ShellExecute(nullptr, "", song, "", "", SW_SHOWNORMAL), 32);
    EXPECT_GT(ShellExecute(nullptr, "open", "zr-player", "x", "", SW_SHOWNORMAL), 32);
    EXPECT_GT(ShellExecute(nullptr, "", desktop.Root() + "/notes.zr-unknown-type", "", "", SW_SHOWNORMAL), 32);
    EXPECT_FALSE(TestSupport::HasChild());
    return;
  }
  TestDesktop desktop;
  desktop.AddStandardApps();
  desktop.AddRecorder("xdg-open");
  std::ofstream(desktop.Root() + "/song.mp3") << "x";
  std::ofstream(desktop.Root() + "/notes.zr-unknown-type") << "\x01\x02";
  EXPECT_TRUE(TestSupport::ExitedCleanly(TestSupport::RunInChild("starts", desktop)));
  // The parent adopted the three programs and waited for them: each wrote its record.
  std::vector<std::string> names;
  for (const StartedProgram& p : desktop.TakeStarted()) names.push_back(p.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"xdg-open", "zr-player", "zr-player"}));
}

}  // namespace
