// The wait hook: how a waiting call slices its time (on an injected clock, so nothing here
// depends on the machine's speed), a hook that replaces itself, and closes from the hook
// while an open or a send waits for a server that never answers.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/inet.h"
#include "platform/inet_wait.h"
#include "support/loopback_listener.h"

using namespace Platform;
using std::chrono::milliseconds;

namespace {

// A clock that moves only when the test says so.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  void Pass(int ms) { now += milliseconds(ms); }
  long Since(std::chrono::steady_clock::time_point t) const {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(now - t).count());
  }
};

// A network that has news at the given moments (ms after the start), with steps and hook
// runs that take their own time; records what the wait asked for and when the hook ran.
struct ScriptedWait {
  FakeTime time;
  std::vector<int> newsAt;      // moments at which a poll returns early
  std::vector<int> stepCosts;   // time each step takes, in turn (repeats the last)
  std::vector<int> hookCosts;   // time each hook run takes, in turn (repeats the last)
  int endAt = 0;                // the wait is over at the first step at or after this moment

  std::chrono::steady_clock::time_point start{};
  std::chrono::steady_clock::time_point lastHookReturn{};
  std::vector<long> gaps;       // from the wait's start or the hook's return to the next hook call
  std::vector<int> polls;
  std::vector<long> pollRoom;   // what was left of the slice when each poll was asked for
  int steps = 0;
  int hookRuns = 0;

  static int Take(const std::vector<int>& costs, int i) {
    return costs.empty() ? 0 : costs[std::min<std::size_t>(static_cast<std::size_t>(i), costs.size() - 1)];
  }

  void Run() {
    start = lastHookReturn = time.now;
    WaitSteps s;
    s.step = [this] {
      time.Pass(Take(stepCosts, steps++));
      return time.Since(start) >= endAt;
    };
    s.poll = [this](int ms) {
      polls.push_back(ms);
      pollRoom.push_back(kWaitSliceMs - time.Since(lastHookReturn));
      const long now = time.Since(start);
      long wake = now + ms;
      for (int at : newsAt)
        if (at > now && at < wake) wake = at;
      time.Pass(static_cast<int>(wake - now));
    };
    s.hook = [this]() -> std::function<void()> {
      return [this] {
        gaps.push_back(time.Since(lastHookReturn));
        time.Pass(Take(hookCosts, hookRuns++));
        lastHookReturn = time.now;
      };
    };
    WaitInSlices(s, [this] { return time.now; }, kWaitSliceMs);
  }
};

TEST(WaitSlices, TheHookRunsAgainAtMostOneSliceAfterItReturnsPlusTheTurnUnderWay) {
  struct Case {
    const char* name;
    std::vector<int> newsAt, stepCosts, hookCosts;
    int endAt;
  };
  const Case cases[] = {
      {"a silent server, instant steps and hook", {}, {0}, {0}, 1000},
      {"a silent server, a hook that takes 30 ms", {}, {0}, {30}, 1000},
      {"news at odd moments, steps of 3 ms", {7, 55, 99, 130, 131, 250, 260, 333, 512, 640}, {3}, {10}, 1000},
      {"a hook that once takes longer than a slice", {}, {1}, {5, 250, 5}, 1000},
      {"news every 40 ms", {40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480, 520}, {2}, {0}, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWait w;
    w.newsAt = c.newsAt;
    w.stepCosts = c.stepCosts;
    w.hookCosts = c.hookCosts;
    w.endAt = c.endAt;
    w.Run();
    ASSERT_FALSE(w.gaps.empty());
    // Late only by the one turn of the transfer that was under way when the slice ended.
    const int longestStep = c.stepCosts.empty() ? 0 : *std::max_element(c.stepCosts.begin(), c.stepCosts.end());
    EXPECT_LE(*std::max_element(w.gaps.begin(), w.gaps.end()), kWaitSliceMs + longestStep);
    // A poll never waits past the slice; and the slice is used, not cut into fixed halves.
    for (std::size_t i = 0; i < w.polls.size(); ++i) {
      EXPECT_EQ(w.polls[i], std::max<long>(0, w.pollRoom[i])) << "poll " << i;
    }
    // Over the whole wait the hook keeps pace with the slices.
    EXPECT_GE(w.hookRuns, static_cast<int>(w.time.Since(w.start) / (kWaitSliceMs + 250)));
  }
}

TEST(WaitSlices, AWaitThatEndsWithinItsFirstSliceNeverRunsTheHook) {
  ScriptedWait w;
  w.newsAt = {10, 20, 30};
  w.stepCosts = {1};
  w.endAt = 30;
  w.Run();
  EXPECT_EQ(w.hookRuns, 0);
  EXPECT_GE(w.steps, 2);
}

TEST(WaitSlices, WithoutAHookTheWaitStillEnds) {
  FakeTime time;
  int steps = 0;
  WaitSteps s;
  s.step = [&] { return ++steps == 5; };
  s.poll = [&](int ms) { time.Pass(ms); };
  s.hook = [] { return std::function<void()>(); };
  WaitInSlices(s, [&] { return time.now; }, kWaitSliceMs);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(time.Since({}), 4 * kWaitSliceMs);
}

// A listener that accepts and reads the request but never answers; a session ends when the
// client goes away.
TestSupport::LoopbackListener::Session Silent() {
  return [](int fd) {
    char buffer[1024];
    for (;;) {
      if (!TestSupport::LoopbackListener::Readable(fd, 50)) continue;
      if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
  };
}

class WaitHook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server_.Port(), 0);
    // Long enough that only a close can end the waits below within the test's time.
    SetTimeoutsForTesting(60, 60);
    baseHandles_ = OpenInternetHandleCount();
    session_ = InternetOpen("ZorlaTest/1.0", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    ASSERT_NE(session_, 0u);
  }
  void TearDown() override {
    SetInternetWaitHook(nullptr);
    InternetCloseHandle(session_);
    ResetTimeoutsForTesting();
    EXPECT_EQ(OpenInternetHandleCount(), baseHandles_) << "a handle was left open";
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/song.mp3"; }

  TestSupport::LoopbackListener server_{Silent()};
  HINTERNET session_ = 0;
  std::size_t baseHandles_ = 0;
};

TEST_F(WaitHook, ClosingFromTheHookEndsAnOpenThatWaitsForHeaders) {
  struct Case {
    const char* name;
    std::function<void(HINTERNET session)> close;
  };
  const Case cases[] = {
      {"the session closed", [](HINTERNET session) { InternetCloseHandle(session); }},
      {"every handle closed (the window is going)", [](HINTERNET) { InternetCloseAllHandles(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HINTERNET session = InternetOpen("x", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    ASSERT_NE(session, 0u);
    int runs = 0;
    SetInternetWaitHook([&] {
      if (++runs == 3) c.close(session);
    });
    EXPECT_EQ(InternetOpenUrl(session, Url(), "", INTERNET_FLAG_RELOAD, 0), 0u);
    EXPECT_EQ(runs, 3) << "the wait went on after the close";
    EXPECT_FALSE(InternetCloseHandle(session)) << "the session stayed open";
    SetInternetWaitHook(nullptr);
  }
  // The second case closed the fixture's session as well.
  session_ = 0;
}

TEST_F(WaitHook, ClosingFromTheHookEndsASendThatWaitsForHeaders) {
  enum class Closed { Request, Connection, Session };
  for (const Closed closed : {Closed::Request, Closed::Connection, Closed::Session}) {
    SCOPED_TRACE(static_cast<int>(closed));
    const HINTERNET session = InternetOpen("x", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    const HINTERNET connection =
        InternetConnect(session, "127.0.0.1", server_.Port(), "", "", INTERNET_SERVICE_HTTP, 0, 0);
    const HINTERNET request = HttpOpenRequest(connection, "GET", "/search.php?q=x", "HTTP/1.1", "", {}, 0, 0);
    ASSERT_NE(request, 0u);
    const HINTERNET target = closed == Closed::Request ? request : closed == Closed::Connection ? connection : session;
    int runs = 0;
    SetInternetWaitHook([&] {
      if (++runs == 3) InternetCloseHandle(target);
    });
    EXPECT_FALSE(HttpSendRequest(request, "", ""));
    EXPECT_EQ(runs, 3) << "the wait went on after the close";
    SetInternetWaitHook(nullptr);
    char c;
    std::int32_t n = -1;
    EXPECT_FALSE(InternetReadFile(request, &c, 1, n));
    EXPECT_FALSE(InternetCloseHandle(request)) << "the request stayed open";
    InternetCloseHandle(session);
  }
}

TEST_F(WaitHook, AHookThatReplacesItselfFinishesAndTheNewOneRunsNext) {
  // The first hook's closure holds text on the heap; had the running hook been destroyed by
  // its own replacement, reading it afterwards would read freed memory.
  std::vector<std::string> log;
  const std::string mark(100, 'a');
  std::function<void()> second = [&] {
    log.push_back("second");
    if (log.size() == 3) InternetCloseHandle(session_);
  };
  SetInternetWaitHook([&log, mark, second] {
    SetInternetWaitHook(second);
    log.push_back("first " + std::to_string(mark.size()) + " " + mark.substr(0, 3));
  });
  EXPECT_EQ(InternetOpenUrl(session_, Url(), "", 0, 0), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"first 100 aaa", "second", "second"}));
  session_ = 0;
}

TEST(WaitHookOwner, PutsBackTheHookItReplaced) {
  int outerRuns = 0, innerRuns = 0;
  SetInternetWaitHook([&] { ++outerRuns; });
  {
    InternetWaitHookOwner owner([&] { ++innerRuns; });
    const std::function<void()> current = SetInternetWaitHook(nullptr);
    ASSERT_TRUE(current);
    current();
    SetInternetWaitHook(current);
  }
  const std::function<void()> restored = SetInternetWaitHook(nullptr);
  ASSERT_TRUE(restored);
  restored();
  EXPECT_EQ(innerRuns, 1);
  EXPECT_EQ(outerRuns, 1);
}

}  // namespace
