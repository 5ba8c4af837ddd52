#pragma once
// Lets the window events that are waiting run, then returns (the window stays responsive
// during the long operations, which run on the user-interface thread).

namespace Platform {

void DoEvents();

}  // namespace Platform
