/*
 * Runs `work` on a jthread while this thread calls `events`. Between calls it waits up to `gap` on
 * a condition variable for the worker's `done` flag. An exception from `work` is carried back
 * through an exception_ptr.
 */
#include "platform/beside_events.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace Platform {

void RunBesideEvents(const std::function<void()>& events, std::chrono::milliseconds gap,
                     const std::function<void()>& work) {
  if (!events) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr thrown;
  {
    // Joined however this block is left.
    const std::jthread worker([&] {
      try {
        work();
      } catch (...) {
        thrown = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      finished.notify_one();
    });
    for (;;) {
      events();
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate covers spurious wakeups and a notify that was sent before this wait began.
      if (finished.wait_for(lock, gap, [&] { return done; })) break;
    }
  }
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace Platform
