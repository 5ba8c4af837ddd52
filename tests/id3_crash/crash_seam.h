#pragma once
// The crash tests' file layer of the tag library: the calls of id3/system_calls.h, which
// end the process at the Nth call that changes a file or a folder (a write, a link, a
// rename, a truncation or an allocation), before that call runs.
namespace crashtest {

// The exit status of a process ended by the seam.
inline constexpr int kEndedBySeam = 86;

// Ends this process at its nth changing call from now on; 0 never ends it.
void EndAtCall(long n);

}  // namespace crashtest
