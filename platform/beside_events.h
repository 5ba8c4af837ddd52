#pragma once
// Work that may take long (a tag write that copies a large song on a slow disk, the start of
// a desktop program over the session bus) run beside the window's events, so that the
// window paints, and takes Cancel and Close, while it runs.
#include <chrono>
#include <functional>

namespace Platform {

// Runs `work` on a thread of its own and `events` on this one, once at the start and then at
// least every `gap`, until the work is done; rethrows what the work threw. The work is
// joined however this returns, an exception from `events` included (it reaches the caller
// once the work is over), so the work never outlives what it refers to and is never left
// half done. Without `events` (no window), the work runs on this thread.
void RunBesideEvents(const std::function<void()>& events, std::chrono::milliseconds gap,
                     const std::function<void()>& work);

}  // namespace Platform
