// What made a request fail, for a message that names the cause.
#include "platform/inet.h"
#include "platform/inet_registry.h"

namespace Platform {

long InternetStalledFor(HINTERNET h) {
  std::lock_guard lock(Reg().mutex);
  const Object* o = Find(h, Kind::Request);
  if (o == nullptr) return 0;
  const Request& r = *o->request;
  // Once the head is in, a timeout can only be the low-speed limit (the connect limit ends
  // the open before).
  return r.done && r.result == CURLE_OPERATION_TIMEDOUT && r.head.SawStatusLine() ? r.stallSeconds : 0;
}

}  // namespace Platform
