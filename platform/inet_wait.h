#pragma once
// How a waiting call shares its time between the network and the wait hook: the network is
// polled for no longer than what is left of the hook's slice, so the hook runs again one
// slice after it last returned, however the network behaves; later only by the one step of
// the transfer (never blocking) that was under way when the slice ended. The clock is a
// parameter so that the slicing can be tried without waiting.

#include <chrono>
#include <functional>

namespace Platform {

using WaitClock = std::function<std::chrono::steady_clock::time_point()>;

struct WaitSteps {
  // Drives the transfer without blocking; true when the wait is over.
  std::function<bool()> step;
  // Waits up to the given milliseconds for the network (returns early when it has news).
  std::function<void(int ms)> poll;
  // The hook to run now (a copy: the hook may replace or remove itself while it runs);
  // empty when none is installed.
  std::function<std::function<void()>()> hook;
};

// Runs `steps` until `step` says the wait is over. A wait that ends within its first slice
// never runs the hook: a fast transfer pays nothing for it.
void WaitInSlices(const WaitSteps& steps, const WaitClock& clock, int sliceMs);

}  // namespace Platform
