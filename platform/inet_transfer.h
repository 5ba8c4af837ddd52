#pragma once
// Starting a request's transfer on libcurl and driving it while a call waits. Internal to
// platform/: callers use platform/inet.h.

#include <string>

#include "platform/inet_registry.h"

namespace Platform {

void EnsureCurlInitialised();

// Sets up the easy handle of `r` (address, limits, proxy, headers, callbacks) and adds it to
// a multi handle of its own. False when the address cannot be used or libcurl refuses.
bool StartTransfer(Request& r, const Session& s, const std::string& extraHeaders, const std::string& optional);

// Sends and waits for the final response's head. False when no response came, or the
// handle was closed meanwhile.
bool SendAndAwaitHeaders(Request& r, const Session& s, const std::string& headers, const std::string& optional);

// Why `r` ended without a response, for InternetLastFailure.
InternetFailure FailureOf(const Request& r);

// Waits until body bytes are buffered, the body has ended, the transfer failed, or the
// handle was closed.
void AwaitBody(Request& r);

}  // namespace Platform
