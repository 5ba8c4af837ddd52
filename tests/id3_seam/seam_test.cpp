// Every write operation, through a file system that fails each of its calls in turn with
// each error of a failing or full disk, on the same library the program links. After each
// the song is what id3.h promises: false only with the song unchanged, or changed by the
// exceptions id3.h names (a flush that failed after the change was made); true only with the
// new song; nothing left beside it but what a failed removal of the new file leaves. Runs on
// every system the library is built for (the ended and cut runs: seam_cut_test.cpp).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "id3_seam/seam_cases.h"

namespace {

using namespace seamtest;

// Errors of a full disk besides ENOSPC: a quota, where the system has one.
std::vector<std::errc> DiskErrors() {
#ifdef EDQUOT
  return {std::errc::io_error, std::errc::no_space_on_device, static_cast<std::errc>(EDQUOT)};
#else
  return {std::errc::io_error, std::errc::no_space_on_device};
#endif
}

class EveryCallFailed : public ::testing::TestWithParam<bool> {};

// The parameter: whether the file system refuses unnamed files, so that the new file beside
// the song carries a name from the start.
TEST_P(EveryCallFailed, TheSongIsWhatTheHeaderPromises) {
  const bool named = GetParam();
  const auto started = std::chrono::steady_clock::now();
  long runs = 0;
  ForEachCase(named, [&](const SeamCase& c, const Plan& plain, const WholeRun& whole) {
    const Outcome& o = whole.outcome;
    // Each call failed with each error of a failing or full disk; the write goes on. A call
    // that only looks at a file or a name cannot run out of room, and a close comes after
    // the flush that would have said so: they fail with EIO alone.
    static const std::set<std::string> eioAlone = {"status",         "statusAt",     "resolve",        "volumeStatus",
                                                   "listAttributes", "getAttribute", "endNonBlocking", "close"};
    for (long n = 1; n <= whole.calls; ++n) {
      const bool looks = eioAlone.contains(whole.kinds[static_cast<std::size_t>(n - 1)]);
      for (const std::errc error : DiskErrors()) {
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
        ASSERT_FALSE(fs.failed().empty()) << "call " << n << " of " << whole.calls << " was not made";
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
    std::printf("%s%s: %ld calls, %ld changing, %ld writes\n", c.name.c_str(), named ? " (named)" : "",
                whole.calls, whole.changing, whole.writes);
  });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("%ld faulted runs in %lld ms\n", runs, static_cast<long long>(ms.count()));
}

INSTANTIATE_TEST_SUITE_P(NewFile, EveryCallFailed, ::testing::ValuesIn(NewFileWays()), NewFileWay);

}  // namespace
