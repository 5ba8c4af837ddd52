// zorlarip-get run whole over a song the user had and agreed to replace (--force), with each
// of its file calls failed in turn (EIO, ENOSPC), with the process ended before each call
// that changes a file, and with each write cut in half as the process ends. After every run: the old song byte for byte or the whole new one under
// the final name, the part a prefix of the site's song or absent, and a failure that names
// its cause.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/file_call_faults.h"
#include "terminal/get_child.h"
#include "terminal/get_command.h"
#include "terminal/one_song.h"
#include "tools/standin-site/standin_site.h"

namespace file_faults {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets ZR_FILE_FAULTS for the commands started while it lives.
class FaultPlan {
 public:
  explicit FaultPlan(const std::string& plan) { ::setenv("ZR_FILE_FAULTS", plan.c_str(), 1); }
  ~FaultPlan() { ::unsetenv("ZR_FILE_FAULTS"); }
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;
};

class FileFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    std::ofstream(app.Path() + "/dirs.dat") << "one/\ntwo/\n";
    // About 170 KB: a few writes of the part, each a call of its own.
    server.AddSong(TestSupport::OneSong(400, "\"v1\""));
  }

  std::string Saved() const { return out.Path() + "/Artist - Title.mp3"; }
  std::string Part() const { return Saved() + ".part"; }

  // The folder as before the run: the old song, no part.
  void Reset() const {
    std::filesystem::remove(Part());
    std::ofstream(Saved(), std::ios::binary | std::ios::trunc) << kOld;
  }

  TestSupport::GetRun Run(const std::string& plan) const {
    const FaultPlan faults(plan);
    TestSupport::GetChild child;
    child.args = {"--force", "-o", out.Path(), server.SongPageUrl("1")};
    child.appFolder = app.Path();
    child.site = {server.BaseUrl(), "http://rip.example/"};
    return TestSupport::RunGet(child);
  }

  // What every run leaves, however it ended.
  void ExpectNothingLost(const TestSupport::GetRun& run) const {
    const std::string body = server.Mp3Body("1");
    const std::string saved = Contents(Saved());
    const bool old = saved == kOld;
    const bool whole = saved.find(body) != std::string::npos;
    EXPECT_TRUE(old || whole) << "a song of " << saved.size() << " bytes under the final name, neither old nor whole";
    if (run.ExitCode() == modTerminal::kAllSaved) {
      EXPECT_TRUE(whole) << "reported saved, but the final name holds " << saved.size() << " bytes";
    }
    if (std::filesystem::exists(Part())) {
      const std::string part = Contents(Part());
      EXPECT_EQ(part, body.substr(0, part.size())) << "the part is no prefix of the song";
    }
  }

  static constexpr const char* kOld = "the song the user had";
  StandinSite::Server server;
  TestSupport::TempFolder app;
  TestSupport::TempFolder out;
};

TEST_F(FileFaults, EachCallFailedOrEndedLeavesTheOldSongOrTheWholeNewOne) {
  const std::string counted = app.Path() + "/calls.count";
  Reset();
  ASSERT_EQ(Run("count " + counted).ExitCode(), modTerminal::kAllSaved);
  long calls = 0, changing = 0, writes = 0;
  std::ifstream(counted) >> calls >> changing >> writes;
  std::filesystem::remove(counted);
  ASSERT_GT(calls, 10);
  ASSERT_GT(changing, 3);
  ASSERT_GT(writes, 1);

  for (const int error : {EIO, ENOSPC}) {
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("call " + std::to_string(n) + " fails with " + std::strerror(error));
      Reset();
      const auto run = Run("fail " + std::to_string(n) + " " + std::to_string(error));
      ExpectNothingLost(run);
      if (run.ExitCode() != modTerminal::kAllSaved) {
        // A full disk may be said in the program's own words.
        const bool named = run.err.find(std::strerror(error)) != std::string::npos ||
                           (error == ENOSPC && run.err.find("the disk is full") != std::string::npos);
        EXPECT_TRUE(named) << run.err;
      }
    }
  }
  for (long n = 1; n <= changing; ++n) {
    SCOPED_TRACE("ended before changing call " + std::to_string(n));
    Reset();
    const auto run = Run("kill " + std::to_string(n));
    EXPECT_EQ(run.ExitCode(), TestSupport::kEndedByFault);
    ExpectNothingLost(run);
  }
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " cut in half");
    Reset();
    const auto run = Run("tear " + std::to_string(n));
    EXPECT_EQ(run.ExitCode(), TestSupport::kEndedByFault);
    ExpectNothingLost(run);
  }
}

}  // namespace file_faults
