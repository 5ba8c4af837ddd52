// The scan's pool: every item worked once and handed back once, in order, after its work,
// whatever the count of items and threads, the batches' edges included; and the items worked
// but not handed back stay few while the calling thread is slow to take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/mp3-info/scan.h"

namespace {

TEST(ForEachInOrder, HandsEveryItemBackOnceInOrderAfterItsWork) {
  struct Row {
    std::size_t count;
    unsigned threads;
    bool slowDone = false;  // done gives its thread away often, so that the others run ahead
  };
  // Counts around the batch sizes (up to 64 items, 8 batches a thread), and more threads
  // than items.
  const Row rows[] = {{0, 1},       {0, 4},    {1, 1},       {1, 8},          {2, 2},
                      {7, 3},       {17, 2},   {63, 2},      {64, 1},         {129, 2},
                      {1000, 2},    {1025, 3}, {5000, 4},    {20000, 2, true}, {20000, 3, true}};
  for (const Row& row : rows) {
    const std::string name = std::to_string(row.count) + " items on " + std::to_string(row.threads) + " threads";
    std::vector<std::atomic<int>> worked(row.count);
    std::atomic<std::size_t> workedInAll{0};
    std::size_t mostWaiting = 0;
    std::vector<std::size_t> handedBack;
    std::mutex mutex;
    std::set<std::thread::id> workers;
    const std::thread::id caller = std::this_thread::get_id();
    bool doneOnCaller = true, doneAfterWork = true;
    mp3info::ForEachInOrder(
        row.count, row.threads,
        [&](std::size_t i) {
          ++worked[i];
          ++workedInAll;
          const std::lock_guard lock(mutex);
          workers.insert(std::this_thread::get_id());
        },
        [&](std::size_t i) {
          doneOnCaller = doneOnCaller && std::this_thread::get_id() == caller;
          doneAfterWork = doneAfterWork && worked[i] == 1;
          mostWaiting = std::max(mostWaiting, workedInAll - handedBack.size());
          handedBack.push_back(i);
          for (int k = 0; row.slowDone && k < 20; ++k) std::this_thread::yield();
        });
    std::vector<std::size_t> inOrder(row.count);
    for (std::size_t i = 0; i < row.count; ++i) inOrder[i] = i;
    EXPECT_EQ(handedBack, inOrder) << name;
    for (std::size_t i = 0; i < row.count; ++i) EXPECT_EQ(worked[i], 1) << name << ", item " << i;
    EXPECT_TRUE(doneOnCaller) << name;
    EXPECT_TRUE(doneAfterWork) << name;
    EXPECT_LE(workers.size(), row.threads) << name;
    EXPECT_LE(mostWaiting, mp3info::kBatchesAhead * mp3info::kMostBatch * row.threads) << name;
    // One thread is the calling thread itself: no other thread to hand the items over.
    if (row.threads == 1 && row.count > 0) {
      EXPECT_EQ(workers, std::set<std::thread::id>{caller}) << name;
    }
  }
}

// What a helper thread's work throws reaches the calling thread, which ForEachInOrder
// leaves with it: the process is not ended, and the other helpers stop.
TEST(ForEachInOrder, CarriesAnExceptionOfAHelperThreadToTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> thrown{false};
  std::string what;
  try {
    mp3info::ForEachInOrder(
        5000, 3,
        [&](std::size_t) {
          if (std::this_thread::get_id() != caller) {
            thrown = true;
            throw std::runtime_error("cannot read");
          }
          // The calling thread works until a helper has thrown, so that one does.
          while (!thrown) std::this_thread::yield();
        },
        [](std::size_t) {});
  } catch (const std::runtime_error& error) {
    what = error.what();
  }
  EXPECT_EQ(what, "cannot read");
}

}  // namespace
