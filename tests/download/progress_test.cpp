// The transfer's figures: displays after a block and the one-second speed sample.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "download/progress.h"

namespace {

// One row of the display table: bytes done and total, the speed in Kb/s and the decimal separator
// passed to FormatProgress, then the Total, Downloaded and Status texts and the numeric Share
// expected back.
struct DisplayCase {
  const char* name;
  double done;
  double total;
  std::int32_t speed;
  char point;
  std::string total_text;
  std::string downloaded;
  std::string status;
  double share;
};

// Worked first row: 3500000 / 1048576 = 3.337 gives "3.34 Mb.", 5000000 / 1048576 = 4.768 gives
// "4.77 Mb." and 3500000 / 5000000 gives 70 %. With 1024 bytes done the total 512000 is still
// shown as "500.00 Kb."; at 1025 it becomes 512000 / 1048576 = "0.49 Mb.". 6000 of 4000 gives 150,
// so the share is not capped at 100.
const DisplayCase kDisplays[] = {
    {"example figures", 3500000, 5000000, 85, '.', "4.77 Mb.", "3.34 Mb. (85 Kb/s)",
     "Downloading MP3... (70% completed)", 70},
    {"the unit follows what arrived, not the total", 1024, 512000, 1, '.', "500.00 Kb.",
     "1.00 Kb. (1 Kb/s)", "Downloading MP3... (0.2% completed)", 0.2},
    {"a byte past one kilobyte switches to megabytes", 1025, 512000, 1, '.', "0.49 Mb.",
     "1.00 Kb. (1 Kb/s)", "Downloading MP3... (0.2% completed)", 0.2},
    {"the user's decimal separator", 3500000, 5000000, 0, ',', "4,77 Mb.", "3,34 Mb. (0 Kb/s)",
     "Downloading MP3... (70% completed)", 70},
    {"two decimals of percentage", 999900, 1000000, 7, '.', "0.95 Mb.", "976.46 Kb. (7 Kb/s)",
     "Downloading MP3... (99.99% completed)", 99.99},
    {"one decimal of percentage", 456000, 1000000, 7, '.', "0.95 Mb.", "445.31 Kb. (7 Kb/s)",
     "Downloading MP3... (45.6% completed)", 45.6},
    {"a smaller Content-Length passes 100 and the bar grows beyond its frame", 6000, 4000, 3, '.',
     "0.00 Mb.", "5.86 Kb. (3 Kb/s)", "Downloading MP3... (150% completed)", 150},
    {"3 GiB of 4 GiB", 3221225472.0, 4294967296.0, 2100000, '.', "4096.00 Mb.",
     "3072.00 Mb. (2100000 Kb/s)", "Downloading MP3... (75% completed)", 75},
};

TEST(FormatProgress, Table) {
  for (const DisplayCase& c : kDisplays) {
    SCOPED_TRACE(c.name);
    const auto display = modMain::FormatProgress(c.done, c.total, c.speed, c.point);
    EXPECT_EQ(display.Total, c.total_text);
    EXPECT_EQ(display.Downloaded, c.downloaded);
    EXPECT_EQ(display.Status, c.status);
    // The share alone, for the progress picture's description, reads as in the status line.
    EXPECT_EQ("Downloading MP3... (" + display.Percent + " completed)", c.status);
    // Share is a double, so it is compared within 1e-9 rather than exactly.
    EXPECT_NEAR(display.Share, c.share, 1e-9);
  }
}

// The sizes are written in integers for speed; printf's "%.2f" is the rule they must keep,
// ties (an exact half of a hundredth) included, over every magnitude a size can have.
TEST(FormatProgress, SizesAreRoundedAsPrintfRoundsThem) {
  // Fixed totals: zero, the edges below one kilobyte and one megabyte, whole eighths of a MiB,
  // 5242.88 (exactly 5.12 Kb) and huge values up to 3.0e300.
  std::vector<double> totals = {0, 1, 1023, 1048575, 1048576 * 0.125, 1048576 * 2.375, 1048576 * 7.625,
                                5242.88, 1048576.0 * 1048576 * 64, 1e15, 1e19, 3.0e300};
  std::uint64_t seed = 0x2545F4914F6CDD1D;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential step; unsigned arithmetic wraps modulo 2^64, so the sequence is the
    // same on every run.
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    // Keeping the top 53 bits makes the value exact as a double; the extra shift of 0 to 49 bits
    // spreads the sizes from about 2^53 down to a few bytes.
    const std::uint64_t bytes = (seed >> 11) >> (i % 50);  // every magnitude below 2^53
    totals.push_back(static_cast<double>(bytes));
    // Clearing the low 17 bits and adding 131072 gives a whole number of eighths of a MiB; when
    // that count is odd the Mb figure ends in exactly 5 in the third decimal, a tie for "%.2f".
    totals.push_back(static_cast<double>(bytes & ~std::uint64_t{0x1FFFF}) + 131072);  // k + 0.125 MiB: a tie
  }
  for (const double total : totals) {
    char expected[512];
    // 512 characters hold even 3.0e300 / 1048576, about 295 digits before the point, plus the two
    // decimals and the unit.
    std::snprintf(expected, sizeof expected, "%.2f Mb.", total / 1024 / 1024);
    // With 2048 bytes done the total is shown in Mb; with 0 done (next check) it stays in Kb.
    // ASSERT stops at the first mismatch instead of reporting thousands.
    ASSERT_EQ(modMain::FormatProgress(2048, total, 0, '.').Total, expected) << "total " << total;
    std::snprintf(expected, sizeof expected, "%.2f Kb.", total / 1024);
    ASSERT_EQ(modMain::FormatProgress(0, total, 0, '.').Total, expected) << "total " << total;
  }
}

TEST(FormatProgress, PercentageRoundsHalfToEven) {
  EXPECT_DOUBLE_EQ(modMain::Percentage(1, 8), 12.5);
  EXPECT_DOUBLE_EQ(modMain::Percentage(1, 3), 33.33);
  EXPECT_DOUBLE_EQ(modMain::Percentage(2, 3), 66.67);
  // 1/1600 is 0.0625 %, under half a hundredth, so it goes down; 3/1600 is 0.1875 %, over it, so
  // it goes up.
  EXPECT_DOUBLE_EQ(modMain::Percentage(1, 1600), 0.06);  // 0.0625 -> 0.06
  EXPECT_DOUBLE_EQ(modMain::Percentage(3, 1600), 0.19);  // 0.1875 -> 0.19
}

// One SampleSpeed call: dblDone is set to done first, then lngNow, lngBefore and lngSpeed must
// read as listed.
struct Tick {
  double done;
  std::int64_t now;
  std::int64_t before;
  std::int32_t speed;
};

// Ticks in a row: the first only takes a sample; each later one measures the last second.
TEST(SampleSpeed, MeasuresTheLastSecond) {
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
  };
  // Traced: 10240 → 20480 is 10240 bytes, 10 Kb/s; then 2048 bytes is 2. 1536 bytes is 1.5 Kb and
  // 2560 bytes is 2.5 Kb, and both show 2. 2842031240 bytes / 1024 = 2775421.1 gives 2775421, so
  // lngNow must hold 5000000000.
  const Case cases[] = {
      {"first tick shows 0, then the bytes of each second",
       {{10240, 10240, 10240, 0}, {20480, 20480, 10240, 10}, {22528, 22528, 20480, 2}}},
      {"a half goes to the even neighbour",
       {{1000, 1000, 1000, 0}, {1000 + 1536, 2536, 1000, 2}, {2536 + 2560, 5096, 2536, 2}}},
      {"nothing received yet: no sample is taken", {{0, 0, 0, 0}, {4096, 4096, 4096, 0}}},
      {"a stalled second shows 0", {{5000, 5000, 5000, 0}, {5000, 5000, 5000, 0}}},
      {"counts past 2 GiB neither wrap nor go negative",
       {{2147483000.0, 2147483000, 2147483000, 0},
        {2147483000.0 + 10485760, 2157968760, 2147483000, 10240},
        {5000000000.0, 5000000000, 2157968760, 2775421}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so no sample carries over from the previous one.
    modMain::TransferState state;
    state.Prepare();
    // Prepare starts the speed at 1; the first tick that takes a sample sets it to 0, and done 0
    // also leaves it at 0.
    EXPECT_EQ(state.lngSpeed, 1);
    int n = 0;
    for (const Tick& t : c.ticks) {
      SCOPED_TRACE(++n);
      state.dblDone = t.done;
      modMain::SampleSpeed(state);
      EXPECT_EQ(state.lngNow, t.now);
      EXPECT_EQ(state.lngBefore, t.before);
      EXPECT_EQ(state.lngSpeed, t.speed);
    }
  }
}

}  // namespace
