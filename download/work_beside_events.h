#pragma once
// File work that may take long (a tag write that copies a large song on a slow disk) run
// beside the window's events, so that the window paints, and takes Cancel and Close, while
// it runs.
#include <chrono>
#include <functional>

#include "platform/workflow_view.h"

namespace modMain {

// How long the window waits at most between two runs of its events while the work runs.
inline constexpr std::chrono::milliseconds kEventsGap{10};

// Runs `work` on a thread of its own and view.Events on this one, once at the start and
// then at least every kEventsGap, until the work is done; rethrows what the work threw.
// A window closed meanwhile does not stop the work: a tag write is never left half done.
// With no events bound (no window), the work runs on this thread.
void RunBesideEvents(const Platform::WorkflowView& view, const std::function<void()>& work);

}  // namespace modMain
