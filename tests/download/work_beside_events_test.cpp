// File work beside the window's events: the events run while the work runs, the work ends
// whole whatever the events do, and what it threw reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "download/work_beside_events.h"
#include "support/view_recorder.h"

namespace {

// The work waits until the window's events have run three times: it returns only if the
// events run while it runs (otherwise the test would hang, and time out).
TEST(RunBesideEvents, TheEventsRunWhileTheWorkRuns) {
  TestSupport::ViewRecorder recorder;
  std::atomic<int> runs{0};
  recorder.onEvents = [&] {
    runs.fetch_add(1);
    runs.notify_all();
  };
  bool finished = false;
  modMain::RunBesideEvents(recorder.View(), [&] {
    for (int seen = runs.load(); seen < 3; seen = runs.load()) runs.wait(seen);
    finished = true;
  });
  EXPECT_TRUE(finished);
  EXPECT_GE(recorder.eventRuns, 3);
}

// A window closed at the first events does not cut the work short.
TEST(RunBesideEvents, AWindowClosedMeanwhileLetsTheWorkEndWhole) {
  TestSupport::ViewRecorder recorder;
  std::atomic<bool> closedSeen{false};
  recorder.onEvents = [&] {
    recorder.closed = true;
    closedSeen = true;
    closedSeen.notify_all();
  };
  int steps = 0;
  modMain::RunBesideEvents(recorder.View(), [&] {
    closedSeen.wait(false);
    for (int i = 0; i < 1000; ++i) ++steps;
  });
  EXPECT_EQ(steps, 1000);
  EXPECT_TRUE(recorder.closed);
}

TEST(RunBesideEvents, WhatTheWorkThrewReachesTheCaller) {
  TestSupport::ViewRecorder recorder;
  EXPECT_THROW(modMain::RunBesideEvents(recorder.View(), [] { throw std::runtime_error("disk gone"); }),
               std::runtime_error);
}

TEST(RunBesideEvents, WithoutAWindowTheWorkRunsOnTheCallersThread) {
  const Platform::WorkflowView none;
  std::thread::id ranOn;
  modMain::RunBesideEvents(none, [&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
