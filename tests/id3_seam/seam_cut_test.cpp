// Every write operation, through a file system that ends the process before each of its
// changing calls in turn, or cuts each of its writes and ends the process, on the same
// library the program links. After each the song is what id3.h promises: the old file or the
// new one (or, for a change in place, each byte the old file's or the new one's), the audio
// whole; at most one file of the temporary pattern beside it. The process is a child,
// forked for each run (POSIX only).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "id3_seam/seam_cases.h"

namespace {

using namespace seamtest;

// What a process ended part-way may leave.
void ExpectCutLeavesWhatIsPromised(const SeamCase& c, const Outcome& o, const TempFile& f) {
  static const std::regex temporary(R"(\.zr-[A-Za-z0-9]{6})");
  const Bytes now = f.Read();
  const bool whole = now == c.original || now == o.written;
  const bool allowed = whole || (c.change == Change::InPlace && IsMix(now, c.original, o.written)) ||
                       (c.change == Change::Room && IsMix(now, o.zerosInFront, o.written));
  EXPECT_TRUE(allowed) << "a song of " << now.size() << " bytes, neither old nor new nor a mix of them";
  const std::vector<std::string> others = OthersIn(f);
  EXPECT_LE(others.size(), 1u);
  for (const auto& name : others) EXPECT_TRUE(std::regex_match(name, temporary)) << name;
}

// Runs the write in a child process under `plan`; the child's exit status.
int RunInChild(const SeamCase& c, const Plan& plan, const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    FaultyFileSystem fs(plan);
    ::_exit(c.write(fs.Get(), path) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class EndedOrCut : public ::testing::TestWithParam<bool> {};

// The parameter: whether the file system refuses unnamed files, so that the new file beside
// the song carries a name from the start.
TEST_P(EndedOrCut, TheSongIsWhatTheHeaderPromises) {
  const bool named = GetParam();
  long runs = 0;
  ForEachCase(named, [&](const SeamCase& c, const Plan& plain, const WholeRun& whole) {
    const auto cut = [&](const Plan& plan) {
      TempFile f(c.original);
      EXPECT_EQ(RunInChild(c, plan, f.path()), seamtest::kEndedBySeam);
      ExpectCutLeavesWhatIsPromised(c, whole.outcome, f);
      ++runs;
    };
    // Ended before each changing call.
    for (long n = 1; n <= whole.changing; ++n) {
      SCOPED_TRACE("ended before changing call " + std::to_string(n));
      Plan plan = plain;
      plan.fault = seamtest::Fault::Kill;
      plan.at = n;
      cut(plan);
    }
    // Each write cut after its first byte, after a page, and one byte short of the whole.
    for (long n = 1; n <= whole.writes; ++n) {
      for (const seamtest::Keep keep : {seamtest::Keep::First, seamtest::Keep::Page, seamtest::Keep::AllButOne}) {
        SCOPED_TRACE("write " + std::to_string(n) + " cut, keeping " + std::to_string(static_cast<int>(keep)));
        Plan plan = plain;
        plan.fault = seamtest::Fault::Tear;
        plan.at = n;
        plan.keep = keep;
        cut(plan);
      }
    }
  });
  std::printf("%ld runs ended or cut\n", runs);
}

INSTANTIATE_TEST_SUITE_P(NewFile, EndedOrCut, ::testing::ValuesIn(NewFileWays()), NewFileWay);

}  // namespace
