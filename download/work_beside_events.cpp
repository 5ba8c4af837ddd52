/*
 * Runs the work on a worker thread while this one runs the view's events, waking within kEventsGap
 * or as soon as the worker sets done under the mutex; the worker's exception is rethrown here,
 * after the join.
 */
#include "download/work_beside_events.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace modMain {

void RunBesideEvents(const Platform::WorkflowView& view, const std::function<void()>& work) {
  if (!view.events) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr thrown;
  {
    // Joined however this block is left, so the work never outlives what it refers to.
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
      view.Events();
      std::unique_lock<std::mutex> lock(mutex);
      // Reading done under the lock keeps a finish that lands before the wait from being missed.
      if (finished.wait_for(lock, kEventsGap, [&] { return done; })) break;
    }
  }
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace modMain
