// Work beside the window's events: the events run while the work runs, the work ends whole
// whatever the events do, and what either threw reaches the caller once the work is over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/beside_events.h"

namespace {

constexpr std::chrono::milliseconds kGap{10};

// The work waits until the events have run three times: it returns only if the events run
// while it runs (otherwise the test would hang, and time out).
TEST(RunBesideEvents, TheEventsRunWhileTheWorkRuns) {
  std::atomic<int> runs{0};
  const auto events = [&] {
    runs.fetch_add(1);
    runs.notify_all();
  };
  bool finished = false;
  Platform::RunBesideEvents(events, kGap, [&] {
    for (int seen = runs.load(); seen < 3; seen = runs.load()) runs.wait(seen);
    finished = true;
  });
  EXPECT_TRUE(finished);
  EXPECT_GE(runs.load(), 3);
}

// What the work threw, and what the events threw (a window's handler that failed), reach
// the caller, and only once the work has ended whole: the work never outlives the call.
TEST(RunBesideEvents, WhatTheWorkOrTheEventsThrewReachesTheCallerAfterTheWork) {
  EXPECT_THROW(Platform::RunBesideEvents([] {}, kGap, [] { throw std::runtime_error("disk gone"); }),
               std::runtime_error);

  std::atomic<bool> thrown{false};
  int steps = 0;
  EXPECT_THROW(Platform::RunBesideEvents(
                   [&] {
                     thrown = true;
                     thrown.notify_all();
                     throw std::logic_error("handler failed");
                   },
                   kGap,
                   [&] {
                     thrown.wait(false);
                     for (int i = 0; i < 1000; ++i) ++steps;
                   }),
               std::logic_error);
  EXPECT_EQ(steps, 1000);
}

TEST(RunBesideEvents, WithoutEventsTheWorkRunsOnTheCallersThread) {
  std::thread::id ranOn;
  Platform::RunBesideEvents({}, kGap, [&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
