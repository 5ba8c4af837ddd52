#pragma once
// The routines that pass their failures over (the window's handlers, GetSongInfo,
// TagAndReport, OpenInBrowser) run each step through this: a step that fails leaves its
// target as it was, and the next step runs.
#include <exception>

namespace Platform {

template <typename Step>
void PassOver(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
    // Passed over.
  }
}

}  // namespace Platform
