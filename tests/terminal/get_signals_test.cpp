// zorlarip-get asked to end by a signal that comes without a key: SIGTERM (kill, a service
// manager, a shutdown) and SIGHUP (the terminal closed) end a run as Ctrl-C does, and one
// the command was started with ignored stays ignored.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "terminal/get_child.h"
#include "terminal/get_command.h"
#include "terminal/interrupt.h"
#include "tools/standin-site/standin_site.h"

namespace get_signals_test {

using namespace std::chrono_literals;

constexpr const char* kWebsite = "http://rip.example/";
// Where the site holds the first song, well inside it (4000 frames: 1,672,254 bytes).
constexpr std::int64_t kHeldAt = 600000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for `condition`, at most a minute: a run that never gets there fails, not hangs.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// SIGHUP as the command finds it at its start: ignored (nohup) or not; the test process's
// own is put back after.
class HangupAtStart {
 public:
  explicit HangupAtStart(bool ignored) {
    struct sigaction action {};
    action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, &previous_);
  }
  ~HangupAtStart() { ::sigaction(SIGHUP, &previous_, nullptr); }
  HangupAtStart(const HangupAtStart&) = delete;
  HangupAtStart& operator=(const HangupAtStart&) = delete;

 private:
  struct sigaction previous_ {};
};

class GetSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    ASSERT_FALSE(app.Path().empty());
    std::ofstream(app.Path() + "/dirs.dat") << "two/\n";
    for (const char* id : {"1", "2", "3"}) {
      StandinSite::Song song;
      song.id = id;
      song.artist = std::string("Artist ") + id;
      song.title = std::string("Title ") + id;
      song.dirs = {"two/"};
      song.frames = 4000;
      song.etag = "\"v1\"";
      server.AddSong(song);
    }
  }

  std::string Page(const std::string& id) const { return server.SongPageUrl(id); }

  StandinSite::Server server;
  TestSupport::TempFolder app;
};

// The signal comes while the site holds the first song after kHeldAt bytes and the part
// holds some of them: the part stays, a prefix of the song, the final name is not made, and
// the songs not started are listed to be given again.
TEST_F(GetSignals, SigtermAndSighupEndTheRunAsCtrlCDoes) {
  const struct {
    const char* name;
    int signal;
    bool hangupIgnored;  // the command started under nohup
  } rows[] = {{"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGHUP under nohup", SIGHUP, true}};
  const std::string body = server.Mp3Body("1");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TestSupport::TempFolder out;
    ASSERT_FALSE(out.Path().empty());
    const std::string saved = out.Path() + "/Artist 1 - Title 1.mp3";
    const std::string part = saved + ".part";
    // The answer an earlier row left held goes, so that the hold seen is this row's.
    server.Release();
    ASSERT_TRUE(Eventually([&] { return server.HeldAnswers() == 0; }));
    StandinSite::Fault hold;
    hold.holdAfterBytes = kHeldAt;
    server.SetFault("/mp3/1.mp3", hold);
    server.ClearRequests();

    TestSupport::GetChild child;
    child.args = {"-o", out.Path(), Page("1"), Page("2"), Page("3")};
    child.appFolder = app.Path();
    child.site = {server.BaseUrl(), kWebsite};
    bool signalled = false;
    child.whileRunning = [&](pid_t pid) {
      std::error_code ignored;
      const bool held = Eventually([&] {
        return server.HeldAnswers() == 1 && std::filesystem::file_size(part, ignored) > 0 && !ignored;
      });
      if (held) signalled = ::kill(pid, row.signal) == 0;
      // Under nohup the run goes on; and a run that never got to the hold must end too.
      if (row.hangupIgnored || !held) server.Release();
    };
    const TestSupport::GetRun run = [&] {
      const HangupAtStart hangup(row.hangupIgnored);
      return TestSupport::RunGet(child);
    }();
    ASSERT_TRUE(signalled);

    if (row.hangupIgnored) {
      EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(std::filesystem::exists(saved));
      EXPECT_TRUE(std::filesystem::exists(out.Path() + "/Artist 3 - Title 3.mp3"));
      continue;
    }
    EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed) << run.err;
    EXPECT_TRUE(WIFEXITED(run.status)) << "ended by the signal itself: " << run.status;
    const std::string kept = ReadFile(part);
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LE(kept.size(), static_cast<std::size_t>(kHeldAt));
    EXPECT_TRUE(kept == body.substr(0, kept.size())) << "the part is a prefix of the song";
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_NE(run.err.find("'" + part + "'"), std::string::npos) << "the part is named:\n" << run.err;
    EXPECT_NE(run.err.find("not started:\n" + Page("2") + "\n" + Page("3") + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(server.RequestCount("/two/secm2.xml"), 0);
  }
}

// A second signal, of whichever kind, ends the program at once with exit status 1: a user
// who pressed Ctrl-C and then closed the terminal (or whose shutdown follows with SIGTERM)
// is not kept waiting for the song to wind down.
TEST(InterruptWatch, ASecondSignalOfAnyKindEndsAtOnce) {
  const int pairs[][2] = {{SIGTERM, SIGHUP}, {SIGHUP, SIGINT}, {SIGINT, SIGTERM}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair[0]) + " then " + std::to_string(pair[1]));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const modTerminal::InterruptWatch watch(false);
      ::raise(pair[0]);
      if (!watch.Interrupted()) ::_exit(3);
      ::raise(pair[1]);
      ::_exit(4);  // still running: the second signal was taken for a first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  }
}

}  // namespace get_signals_test
