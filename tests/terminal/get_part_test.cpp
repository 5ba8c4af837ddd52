// zorlarip-get while its song arrives: the part holds what arrived as it arrives, belongs to
// one run at a time, and takes the final name only where nothing else has it meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "terminal/get_child.h"
#include "terminal/get_command.h"
#include "terminal/one_song.h"
#include "tools/standin-site/standin_site.h"

namespace part_runs {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

// Waits until `condition` holds, at most a minute.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The site holds song "1" back after this many bytes: fewer than a buffer of chunks would
// gather, so the part shows them only when each block is written as it arrives.
constexpr std::int64_t kHeldAfter = 100000;

class PartRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    ASSERT_FALSE(app.Path().empty());
    ASSERT_FALSE(out.Path().empty());
    std::ofstream(app.Path() + "/dirs.dat") << "one/\ntwo/\n";
    server.AddSong(TestSupport::OneSong(4000, "\"v1\""));
  }

  TestSupport::GetChild Child(Strings args = {}) const {
    TestSupport::GetChild child;
    child.args = {"-o", out.Path()};
    child.args.insert(child.args.end(), args.begin(), args.end());
    child.args.push_back(server.SongPageUrl("1"));
    child.appFolder = app.Path();
    child.site = {server.BaseUrl(), "http://rip.example/"};
    return child;
  }
  void HoldTheBody() {
    StandinSite::Fault held;
    held.holdAfterBytes = kHeldAfter;
    server.SetFault("/mp3/1.mp3", held);
  }
  bool PartHoldsWhatWasSent() const {
    return Eventually([&] { return SizeOf(Part()) == kHeldAfter; });
  }

  std::string Saved() const { return out.Path() + "/Artist - Title.mp3"; }
  std::string Part() const { return Saved() + ".part"; }
  std::string Body() const { return server.Mp3Body("1"); }

  StandinSite::Server server;
  TestSupport::TempFolder app;
  TestSupport::TempFolder out;
};

// A file that takes the song's name while the song arrives is no file the user agreed to
// replace: it stays byte for byte, the song stays whole in its part, and both are named.
TEST_F(PartRun, AFileThatAppearsUnderTheFinalNameStays) {
  HoldTheBody();
  auto child = Child();
  bool planted = false;
  child.whileRunning = [&](pid_t) {
    if (!PartHoldsWhatWasSent()) return;
    std::ofstream(Saved(), std::ios::binary) << "17 bytes, not mp3";
    planted = true;
    server.Release();
  };
  const auto run = TestSupport::RunGet(child);
  ASSERT_TRUE(planted) << "the part never held the " << kHeldAfter << " bytes sent";
  EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(ReadAll(Saved()), "17 bytes, not mp3");
  EXPECT_EQ(ReadAll(Part()), Body());
  EXPECT_NE(run.err.find("'" + Saved() + "' appeared while the song arrived and stays as it was; '" + Part() +
                         "' keeps the whole song"),
            std::string::npos)
      << run.err;
}

// Two runs of one song in one folder: the second leaves the first's part alone and says
// why; the first saves exactly the song.
TEST_F(PartRun, ASecondRunOfTheSameSongLeavesItToTheFirst) {
  HoldTheBody();
  auto first = Child();
  TestSupport::GetRun second;
  bool ranSecond = false;
  first.whileRunning = [&](pid_t) {
    if (!PartHoldsWhatWasSent()) return;
    second = TestSupport::RunGet(Child());
    ranSecond = true;
    EXPECT_EQ(SizeOf(Part()), kHeldAfter) << "the second run touched the first's part";
    server.Release();
  };
  const auto run = TestSupport::RunGet(first);
  ASSERT_TRUE(ranSecond) << "the part never held the " << kHeldAfter << " bytes sent";
  EXPECT_EQ(second.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_NE(second.err.find("'" + Saved() + "' is being downloaded by another run"), std::string::npos) << second.err;
  EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved) << run.err;
  const std::string saved = ReadAll(Saved());
  ASSERT_GT(saved.size(), Body().size() + 128);
  EXPECT_EQ(saved.substr(saved.size() - 128 - Body().size(), Body().size()), Body());
  EXPECT_FALSE(std::filesystem::exists(Part()));
}

// Ended while the site holds the rest: the part holds exactly what was sent, and no file has
// the song's name.
TEST_F(PartRun, ARunEndedWhileTheBodyIsHeldKeepsWhatArrived) {
  HoldTheBody();
  auto child = Child();
  bool interrupted = false;
  child.whileRunning = [&](pid_t pid) {
    if (PartHoldsWhatWasSent()) interrupted = ::kill(pid, SIGINT) == 0;
  };
  const auto run = TestSupport::RunGet(child);
  ASSERT_TRUE(interrupted) << "the part never held the " << kHeldAfter << " bytes sent";
  EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(ReadAll(Part()), Body().substr(0, kHeldAfter));
  EXPECT_FALSE(std::filesystem::exists(Saved()));
}

// Without a validator nothing vouches that a part and the site's song are one version: the
// message promises no continuation, and the next run asks for the whole song.
TEST_F(PartRun, ASiteWithoutValidatorsIsNotContinued) {
  server.AddSong(TestSupport::OneSong(4000, ""));
  StandinSite::Fault drop;
  drop.dropAfterBytes = 600000;
  server.SetFault("/mp3/1.mp3", drop);
  const auto broken = TestSupport::RunGet(Child());
  EXPECT_EQ(broken.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(broken.err.find("to be continued"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("the site named no version of the song, so a new run starts over"), std::string::npos)
      << broken.err;

  server.SetFault("/mp3/1.mp3", {});
  server.ClearRequests();
  const auto again = TestSupport::RunGet(Child());
  EXPECT_EQ(again.ExitCode(), modTerminal::kAllSaved) << again.err;
  for (const auto& request : server.Requests()) {
    if (request.path == "/mp3/1.mp3") {
      EXPECT_EQ(request.headers.count("Range"), 0u);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Part()));
}

// Where the pauses of a run are recorded (never waited), one a line.
class RecordedPauses {
 public:
  explicit RecordedPauses(const std::string& path) : path_(path) { ::setenv("ZR_PAUSES_TO", path.c_str(), 1); }
  ~RecordedPauses() { ::unsetenv("ZR_PAUSES_TO"); }
  RecordedPauses(const RecordedPauses&) = delete;
  RecordedPauses& operator=(const RecordedPauses&) = delete;
  std::string Seen() const { return ReadAll(path_); }

 private:
  std::string path_;
};

// A connection that breaks once is continued by the same run, with the request a second run
// would send: the rest of the part, of the version it holds.
TEST_F(PartRun, AConnectionDroppedOnceIsContinuedByTheSameRun) {
  StandinSite::Fault drop;
  drop.dropAfterBytes = 600000;
  drop.dropOnce = true;
  server.SetFault("/mp3/1.mp3", drop);
  const RecordedPauses pauses(app.Path() + "/pauses");
  const auto run = TestSupport::RunGet(Child());
  EXPECT_EQ(run.ExitCode(), modTerminal::kAllSaved) << run.err;
  const std::string saved = ReadAll(Saved());
  ASSERT_GT(saved.size(), Body().size() + 128);
  EXPECT_EQ(saved.substr(saved.size() - 128 - Body().size(), Body().size()), Body());
  EXPECT_EQ(pauses.Seen(), "1\n");
  std::vector<std::pair<std::string, std::string>> asked;
  for (const auto& request : server.Requests()) {
    if (request.path != "/mp3/1.mp3") continue;
    const auto header = [&](const char* name) {
      const auto found = request.headers.find(name);
      return found == request.headers.end() ? std::string("none") : found->second;
    };
    asked.emplace_back(header("Range"), header("If-Range"));
  }
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"none", "none"}, {"bytes=600000-", "\"v1\""}}));
}

// A site that drops every request: each try is said on the progress line after its growing
// pause, then the part keeps what arrived.
TEST_F(PartRun, EveryRequestDroppedEndsAfterTheTries) {
  StandinSite::Fault drop;
  drop.dropAfterBytes = 100000;
  server.SetFault("/mp3/1.mp3", drop);
  const RecordedPauses pauses(app.Path() + "/pauses");
  auto child = Child();
  child.terminal = true;
  const auto run = TestSupport::RunGet(child);
  EXPECT_EQ(run.ExitCode(), modTerminal::kSomeFailed);
  EXPECT_EQ(pauses.Seen(), "1\n2\n4\n8\n16\n");
  for (const char* said : {"the connection ended at 5 %: continuing in 1 s, try 1 of 5",
                           "the connection ended at 29 %: continuing in 16 s, try 5 of 5",
                           "600000 of 1672254 bytes arrived before the connection ended; '",
                           "' keeps what arrived (continued 5 times in vain), to be continued by running again"}) {
    EXPECT_NE(run.out.find(said), std::string::npos) << said << " in\n" << run.out;
  }
  EXPECT_EQ(ReadAll(Part()), Body().substr(0, 600000));
  EXPECT_FALSE(std::filesystem::exists(Saved()));
}

}  // namespace part_runs
