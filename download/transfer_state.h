#pragma once
// The state a running transfer shares with the speed timer and the cancel operation. The
// window owns one and passes it by reference.
#include <cstdint>

#include "platform/inet_handle.h"

namespace modMain {

struct TransferState {
  Platform::InetHandle hInternet;  // the transfer's session; closed once, then 0
  Platform::InetHandle hHttp;      // the song's request; closed once, then 0
  double dblDone = 0;              // bytes received in this transfer
  std::int64_t lngTotal = 0;       // the song's whole size, once an answer gave it; 0 before
  // Received counts at the last two speed samples (0 before: no sample yet). 64-bit, so a
  // song of 2 GiB or more keeps a true speed instead of wrapping.
  std::int64_t lngNow = 0;
  std::int64_t lngBefore = 0;
  std::int32_t lngSpeed = 0;  // Kb/s shown

  // A new transfer counts from 0 and shows a speed of 1 until the first sample.
  void Prepare() {
    dblDone = 0;
    lngTotal = 0;
    lngSpeed = 1;
    lngNow = 0;
    lngBefore = 0;
  }
  // The cancel operation's part: the request first, then the session.
  void CloseHandles() {
    hHttp.Close();
    hInternet.Close();
  }
};

}  // namespace modMain
