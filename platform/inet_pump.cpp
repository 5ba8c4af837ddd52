// Driving a request's transfer on the calling thread while a call waits for it, with the
// wait hook run between slices.
#include <chrono>

#include "platform/inet_transfer.h"
#include "platform/inet_wait.h"

namespace Platform {
namespace {

// One turn of libcurl without blocking; true when the wait is over (the transfer ended,
// the handle was closed, or what the caller waits for is there).
template <typename Ready>
bool Step(Request& r, Ready& ready) {
  if (r.done || r.closed || ready()) return true;
  if (r.paused) {  // the caller has read what was held: let the bytes flow again
    r.paused = false;
    curl_easy_pause(r.easy.get(), CURLPAUSE_CONT);
    if (ready()) return true;
  }
  int running = 0;
  if (curl_multi_perform(r.multi.get(), &running) != CURLM_OK) {
    r.done = true;
    r.result = CURLE_RECV_ERROR;
    return true;
  }
  int pending = 0;
  while (CURLMsg* msg = curl_multi_info_read(r.multi.get(), &pending)) {
    if (msg->msg == CURLMSG_DONE) {
      r.done = true;
      r.result = msg->data.result;
    }
  }
  if (r.done || ready()) return true;
  if (running == 0) {  // nothing runs and nothing was reported: do not spin
    r.done = true;
    r.result = CURLE_RECV_ERROR;
    return true;
  }
  return false;
}

template <typename Ready>
void Pump(Request& r, Ready ready) {
  WaitSteps steps;
  steps.step = [&r, &ready] { return Step(r, ready); };
  steps.poll = [&r](int ms) { curl_multi_poll(r.multi.get(), nullptr, 0, ms, nullptr); };
  steps.hook = [] { return Reg().waitHook; };
  WaitInSlices(steps, std::chrono::steady_clock::now, kWaitSliceMs);
}

}  // namespace

namespace {

bool Responded(Request& r, const Session& s, const std::string& headers, const std::string& optional) {
  if (!StartTransfer(r, s, headers, optional)) return false;
  Pump(r, [&r] { return r.head.Final(); });
  if (r.closed) return false;
  if (r.head.Final()) return !r.head.Broken();
  // No final response head: a successful end still counts (an FTP file, a body without
  // headers), a failed one does not.
  return r.done && r.result == CURLE_OK;
}

}  // namespace

bool SendAndAwaitHeaders(Request& r, const Session& s, const std::string& headers, const std::string& optional) {
  if (r.started) return false;
  if (Responded(r, s, headers, optional)) return true;
  if (!r.closed) Reg().lastFailure = FailureOf(r);
  return false;
}

void AwaitBody(Request& r) {
  // Most reads of a fast transfer find their bytes waiting: they need no wait at all.
  if (r.Buffered() > 0) return;
  Pump(r, [&r] { return r.Buffered() > 0; });
}

}  // namespace Platform
