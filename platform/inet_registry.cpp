/*
 * Keeps every handle in one process-wide map under numbers handed out in rising order from 0x100,
 * each entry recording its kind and the handle it was opened under. Lookups either check the kind
 * or walk parents up to the session, and closing removes a handle's whole subtree, children first,
 * marking each request closed so a call still waiting on it ends.
 */
#include "platform/inet_registry.h"

#include <vector>

namespace Platform {

Registry& Reg() {
  static Registry registry;
  return registry;
}

HINTERNET Add(Object object) {
  Registry& r = Reg();
  const HINTERNET h = r.next++;
  r.objects.emplace(h, std::move(object));
  return h;
}

Object* Find(HINTERNET h, Kind kind) {
  auto it = Reg().objects.find(h);
  if (it == Reg().objects.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

Session* SessionOf(HINTERNET h) {
  // At most three lookups, enough for a request under a connection under a session; a parent of 0
  // or a missing handle ends the walk with null.
  for (int depth = 0; depth < 3 && h != 0; ++depth) {
    auto it = Reg().objects.find(h);
    if (it == Reg().objects.end()) return nullptr;
    if (it->second.kind == Kind::Session) return it->second.session.get();
    h = it->second.parent;
  }
  return nullptr;
}

void CloseTree(HINTERNET h) {
  Registry& reg = Reg();
  std::vector<HINTERNET> children;
  for (const auto& [id, object] : reg.objects)
    if (object.parent == h) children.push_back(id);
  for (HINTERNET child : children) CloseTree(child);
  auto it = reg.objects.find(h);
  if (it != reg.objects.end() && it->second.request) it->second.request->closed = true;
  reg.objects.erase(h);
}

}  // namespace Platform
