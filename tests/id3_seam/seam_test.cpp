// Every write operation, through a file system that ends the process, cuts a write or
// fails a call at each of its calls in turn, on the same library the program links. After
// each fault the song is what id3.h promises: the old file or the new one (or, for a change
// in place, each byte the old file's or the new one's), the audio whole; false only with
// the song unchanged, or changed by the exceptions id3.h names (a flush that failed after
// the change was made); at most one file of the temporary pattern beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "id3/file_system.h"
#include "id3/id3.h"
#include "id3/id3v2_fixture.h"
#include "id3_seam/fault_file_system.h"
#include "id3_seam/seam_cases.h"

namespace {

using namespace id3v2test;
using seamtest::Cases;
using seamtest::Change;
using seamtest::FaultyFileSystem;
using seamtest::Plan;
using seamtest::SeamCase;
using testutil::TempFile;

// The names in the song's folder other than the song's.
std::vector<std::string> OthersIn(const TempFile& f) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir()))
    if (entry.path() != f.path()) names.push_back(entry.path().filename().string());
  return names;
}

// Each byte of `now` is the one `a` or `b` has at its place, and its length lies between
// theirs: what writes over a file's own bytes that stop part-way leave.
bool IsMix(const Bytes& now, const Bytes& a, const Bytes& b) {
  if (now.size() < std::min(a.size(), b.size()) || now.size() > std::max(a.size(), b.size())) return false;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (!((i < a.size() && now[i] == a[i]) || (i < b.size() && now[i] == b[i]))) return false;
  return true;
}

// The same tag (frames and version) in front of the same bytes, whatever its padding: what
// another path of the same write leaves (a copy where room could not be inserted).
bool SameSong(const Bytes& now, const Bytes& written) {
  const std::size_t nowTag = TagLength(now), writtenTag = TagLength(written);
  return nowTag > 0 && writtenTag > 0 && now[3] == written[3] && RawFramesOf(now) == RawFramesOf(written) &&
         Bytes(now.begin() + static_cast<long>(nowTag), now.end()) ==
             Bytes(written.begin() + static_cast<long>(writtenTag), written.end());
}

struct Outcome {
  Bytes written;       // what the write leaves when nothing fails
  Bytes zerosInFront;  // the room's zeros in front of the old song
};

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

class EveryCall : public ::testing::TestWithParam<bool> {};

// The parameter: whether the file system refuses unnamed files, so that the new file beside
// the song carries a name from the start.
TEST_P(EveryCall, EndedCutOrFailedTheSongIsWhatTheHeaderPromises) {
  const bool named = GetParam();
  const auto started = std::chrono::steady_clock::now();
  long runs = 0;
  for (const SeamCase& c : Cases()) {
    // A change in place makes no new file: the named way changes nothing there.
    if (named && c.change == Change::InPlace) continue;
    SCOPED_TRACE(c.name);
    Plan plain;
    plain.noUnnamedFiles = named;
    Outcome o;
    long calls = 0, changing = 0, writes = 0;
    std::vector<std::string> kinds;
    {
      TempFile finished(c.original);
      FaultyFileSystem fs(plain);
      ASSERT_TRUE(c.write(fs.Get(), finished.path()));
      o.written = finished.Read();
      ASSERT_NE(o.written, c.original);
      ASSERT_TRUE(OthersIn(finished).empty());
      calls = fs.calls(), changing = fs.changingCalls(), writes = fs.writes();
      kinds = fs.kinds();
    }
    o.zerosInFront = Zeros(TagLength(o.written)) + c.original;
    ASSERT_GE(changing, 1) << "the write changed nothing through the file system it was given";

    const auto cut = [&](const Plan& plan) {
      TempFile f(c.original);
      EXPECT_EQ(RunInChild(c, plan, f.path()), seamtest::kEndedBySeam);
      ExpectCutLeavesWhatIsPromised(c, o, f);
      ++runs;
    };
    // Ended before each changing call.
    for (long n = 1; n <= changing; ++n) {
      SCOPED_TRACE("ended before changing call " + std::to_string(n));
      Plan plan = plain;
      plan.fault = seamtest::Fault::Kill;
      plan.at = n;
      cut(plan);
    }
    // Each write cut after its first byte, after a page, and one byte short of the whole.
    for (long n = 1; n <= writes; ++n) {
      for (const seamtest::Keep keep : {seamtest::Keep::First, seamtest::Keep::Page, seamtest::Keep::AllButOne}) {
        SCOPED_TRACE("write " + std::to_string(n) + " cut, keeping " + std::to_string(static_cast<int>(keep)));
        Plan plan = plain;
        plan.fault = seamtest::Fault::Tear;
        plan.at = n;
        plan.keep = keep;
        cut(plan);
      }
    }
    // Each call failed with each error of a failing or full disk; the write goes on. A call
    // that only looks at a file or a name cannot run out of room, and a close comes after
    // the flush that would have said so: they fail with EIO alone.
    static const std::set<std::string> eioAlone = {"status",         "statusAt",     "resolve",        "volumeStatus",
                                                   "listAttributes", "getAttribute", "endNonBlocking", "close"};
    for (long n = 1; n <= calls; ++n) {
      const bool looks = eioAlone.contains(kinds[static_cast<std::size_t>(n - 1)]);
      for (const std::errc error :
           {std::errc::io_error, std::errc::no_space_on_device, static_cast<std::errc>(EDQUOT)}) {
        if (looks && error != std::errc::io_error) continue;
        SCOPED_TRACE("call " + std::to_string(n) + " failed with " + std::make_error_code(error).message());
        Plan plan = plain;
        plan.fault = seamtest::Fault::Fail;
        plan.at = n;
        plan.error = error;
        TempFile f(c.original);
        FaultyFileSystem fs(plan);
        const bool ok = c.write(fs.Get(), f.path());
        const Bytes now = f.Read();
        ASSERT_FALSE(fs.failed().empty()) << "call " << n << " of " << calls << " was not made";
        if (ok) {
          EXPECT_TRUE(now == o.written || SameSong(now, o.written)) << "true, and not the new song";
        } else if (now != c.original) {
          // The exceptions: the change was made, and the flush after it failed: the file's
          // own flush after a change in place, the folder's after the rename.
          EXPECT_TRUE((c.change == Change::InPlace && fs.failed() == "flushData") || fs.failed() == "flush")
              << fs.failed();
          EXPECT_EQ(now, o.written);
        }
        const std::vector<std::string> others = OthersIn(f);
        if (fs.failed() == "unlink")
          EXPECT_LE(others.size(), 1u);
        else
          EXPECT_TRUE(others.empty()) << others.size() << " files left beside the song";
        ++runs;
      }
    }
    std::printf("%s%s: %ld calls, %ld changing, %ld writes\n", c.name.c_str(), named ? " (named)" : "", calls,
                changing, writes);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("%ld faulted runs in %lld ms\n", runs, static_cast<long long>(ms.count()));
}

INSTANTIATE_TEST_SUITE_P(NewFile, EveryCall, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Named" : "Unnamed");
                         });

}  // namespace
