/*
 * Runs the step until it reports the wait over, polling between steps for what is left of the
 * current slice, and runs the hook once each full slice has passed.
 */
#include "platform/inet_wait.h"

#include <algorithm>

namespace Platform {

void WaitInSlices(const WaitSteps& steps, const WaitClock& clock, int sliceMs) {
  using std::chrono::milliseconds;
  auto sliceStart = clock();
  while (!steps.step()) {
    const auto used = std::chrono::duration_cast<milliseconds>(clock() - sliceStart);
    // A step that used up the whole slice polls for 0 ms rather than a negative time.
    steps.poll(static_cast<int>(std::max<milliseconds::rep>(0, sliceMs - used.count())));
    if (clock() - sliceStart < milliseconds(sliceMs)) continue;
    if (const std::function<void()> hook = steps.hook()) hook();
    sliceStart = clock();  // the next slice is counted from the hook's return
  }
}

}  // namespace Platform
