// The internet client's calls: each finds its handle in the registry, and the calls that
// wait drive their request's transfer on the caller's thread until they have what they
// wait for.
#include "platform/inet.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/inet_registry.h"
#include "platform/inet_transfer.h"

namespace Platform {

HINTERNET InternetOpen(const std::string& agent, std::int32_t accessType, const std::string& proxy,
                       const std::string& proxyBypass, std::uint32_t flags) {
  std::lock_guard lock(Reg().mutex);
  // The test switch and any nonzero flags refuse the session before anything is created or
  // registered.
  if (Reg().openFails || flags != 0) return 0;
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
      accessType != INTERNET_OPEN_TYPE_PROXY)
    return 0;
  // A PROXY session with no proxy named has nothing to route through, so it is refused.
  if (accessType == INTERNET_OPEN_TYPE_PROXY && proxy.empty()) return 0;
  EnsureCurlInitialised();
  Object o(Kind::Session);
  o.session = std::make_unique<Session>(Session{agent, accessType, proxy, proxyBypass});
  // Add registers the object and hands back its new handle number, which is what the caller
  // receives.
  return Add(std::move(o));
}

HINTERNET InternetOpenUrl(HINTERNET session, const std::string& url, const std::string& headers,
                          std::uint32_t flags, std::uintptr_t /*context*/) {
  std::lock_guard lock(Reg().mutex);
  Object* s = Find(session, Kind::Session);
  if (s == nullptr) return 0;
  // Held by shared_ptr so the Request can outlive its registry entry when the handle is closed
  // while a wait still uses it.
  auto request = std::make_shared<Request>(flags);
  request->url = url;
  // Registered under its session before the wait, so that closing the session meanwhile
  // ends the wait; the session's settings are copied, since it may go while we wait.
  const Session settings = *s->session;
  Object o(Kind::Request, session);
  o.request = request;
  const HINTERNET h = Add(std::move(o));
  // On failure the handle is closed here unless a close already came during the wait, so a failed
  // open returns 0 and leaves no handle behind.
  if (!SendAndAwaitHeaders(*request, settings, headers, {})) {
    if (!request->closed) CloseTree(h);
    return 0;
  }
  return h;
}

bool InternetReadFile(HINTERNET h, void* buffer, std::int32_t toRead, std::int32_t& bytesRead) {
  std::lock_guard lock(Reg().mutex);
  // Zeroed first, so every failing return reports no bytes read.
  bytesRead = 0;
  Object* o = Find(h, Kind::Request);
  if (o == nullptr || toRead < 0 || (buffer == nullptr && toRead > 0)) return false;
  // This local reference keeps the Request alive even if the wait hook closes the handle during
  // AwaitBody; the closed flag is checked right after.
  const std::shared_ptr<Request> keep = o->request;
  Request& r = *keep;
  // A request that was never sent has no body to read.
  if (!r.started) return false;
  if (toRead == 0) return true;
  AwaitBody(r);
  if (r.closed) return false;
  if (r.Buffered() == 0) return r.done && r.result == CURLE_OK;  // end of body, or failure
  // With 10 bytes buffered and toRead 4, four bytes are copied, bodyPos advances by 4 and six stay
  // for the next read.
  const std::size_t n = std::min<std::size_t>(r.Buffered(), static_cast<std::size_t>(toRead));
  std::memcpy(buffer, r.body.data() + r.bodyPos, n);
  r.bodyPos += n;
  // Once everything buffered has been handed out, the buffer is emptied and bodyPos reset, so
  // consumed bytes are not kept.
  if (r.bodyPos == r.body.size()) {
    r.body.clear();
    r.bodyPos = 0;
  }
  bytesRead = static_cast<std::int32_t>(n);
  return true;
}

bool HttpQueryInfo(HINTERNET h, std::int32_t infoLevel, std::string& buffer, std::int32_t& length,
                   std::int32_t& index) {
  std::lock_guard lock(Reg().mutex);
  Object* o = Find(h, Kind::Request);
  if (o == nullptr || index < 0) return false;
  const Request& r = *o->request;
  // Before a status line has arrived there is no response head to answer from.
  if (!r.head.SawStatusLine()) return false;

  std::string value;
  std::int32_t nextIndex = index + 1;
  if (infoLevel == HTTP_QUERY_STATUS_CODE) {
    // The status code and reason phrase occur once, so any index but 0 fails.
    if (index != 0) return false;
    value = std::to_string(r.head.Status());
  } else if (infoLevel == HTTP_QUERY_STATUS_TEXT) {
    if (index != 0) return false;
    value = r.head.Reason();
  } else {
    // Only these levels map to a header name; every other level fails at the check below.
    const char* name = infoLevel == HTTP_QUERY_CONTENT_TYPE     ? "Content-Type"
                       : infoLevel == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                       : infoLevel == HTTP_QUERY_LOCATION       ? "Location"
                       : infoLevel == HTTP_QUERY_LAST_MODIFIED  ? "Last-Modified"
                       : infoLevel == HTTP_QUERY_ETAG           ? "ETag"
                       : infoLevel == HTTP_QUERY_CONTENT_RANGE  ? "Content-Range"
                       : infoLevel == HTTP_QUERY_RETRY_AFTER    ? "Retry-After"
                                                                : nullptr;
    if (name == nullptr) return false;
    const std::string* found = r.head.Header(name, index);
    if (found == nullptr) return false;
    value = *found;
  }

  // Room is the smaller of length and the string's real size, a negative length counting as 0:
  // length 50 with a 20-character buffer gives room 20, so a 19-byte value fits and a 20-byte one
  // fails with length 21.
  const std::size_t room = std::min<std::size_t>(length < 0 ? 0 : static_cast<std::size_t>(length), buffer.size());
  if (value.size() + 1 > room) {
    length = static_cast<std::int32_t>(std::min<std::size_t>(value.size() + 1, INT32_MAX));
    return false;
  }
  std::copy(value.begin(), value.end(), buffer.begin());
  buffer[value.size()] = '\0';
  length = static_cast<std::int32_t>(value.size());
  index = nextIndex;
  return true;
}

HINTERNET InternetConnect(HINTERNET session, const std::string& server, std::int32_t port,
                          const std::string& userName, const std::string& password, std::int32_t service,
                          std::uint32_t /*flags*/, std::uintptr_t /*context*/) {
  std::lock_guard lock(Reg().mutex);
  // A port outside 0 to 65535 is refused here, before any request can be built on it.
  if (Find(session, Kind::Session) == nullptr || server.empty() || port < 0 || port > 65535) return 0;
  if (service != INTERNET_SERVICE_HTTP && service != INTERNET_SERVICE_FTP && service != INTERNET_SERVICE_GOPHER)
    return 0;
  Object o(Kind::Connection, session);
  o.connection = std::make_unique<Connection>(Connection{server, port, userName, password, service});
  return Add(std::move(o));
}

HINTERNET HttpOpenRequest(HINTERNET connect, const std::string& verb, const std::string& objectName,
                          const std::string& version, const std::string& referrer,
                          const std::vector<std::string>& acceptTypes, std::uint32_t flags,
                          std::uintptr_t /*context*/) {
  std::lock_guard lock(Reg().mutex);
  Object* c = Find(connect, Kind::Connection);
  // Only a connection made for the HTTP service can carry an HTTP request.
  if (c == nullptr || c->connection->service != INTERNET_SERVICE_HTTP) return 0;
  const std::string method = verb.empty() ? "GET" : verb;
  if (method != "GET" && method != "HEAD" && method != "POST") return 0;
  if (!version.empty() && version != "HTTP/1.0" && version != "HTTP/1.1") return 0;

  const Connection& conn = *c->connection;
  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  // Port 0 becomes 443 with INTERNET_FLAG_SECURE and 80 without; any other port is kept whatever
  // the flag says.
  const std::int32_t port = conn.port != INTERNET_INVALID_PORT_NUMBER ? conn.port : secure ? 443 : 80;
  // A server name containing ':' is taken as an IPv6 address and bracketed, "::1" becoming
  // "[::1]", so the ":port" added next cannot be mistaken for part of the host.
  const std::string host = conn.server.find(':') != std::string::npos ? "[" + conn.server + "]" : conn.server;
  std::string object = objectName;
  if (object.empty() || object.front() != '/') object.insert(object.begin(), '/');

  auto request = std::make_shared<Request>(flags);
  request->url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + object;
  request->verb = method;
  request->http10 = version == "HTTP/1.0";
  request->referrer = referrer;
  for (const std::string& type : acceptTypes) {
    if (type.empty()) continue;
    if (!request->accept.empty()) request->accept += ", ";
    request->accept += type;
  }
  request->userName = conn.userName;
  request->password = conn.password;
  Object o(Kind::Request, connect);
  o.request = std::move(request);
  return Add(std::move(o));
}

bool HttpSendRequest(HINTERNET request, const std::string& headers, const std::string& optional) {
  std::lock_guard lock(Reg().mutex);
  Object* o = Find(request, Kind::Request);
  if (o == nullptr) return false;
  // A request with no session found for it cannot be sent.
  const Session* s = SessionOf(request);
  if (s == nullptr) return false;
  const std::shared_ptr<Request> keep = o->request;
  // Copied before the wait, as in InternetOpenUrl, since the session may be closed while the
  // request waits.
  const Session settings = *s;
  return SendAndAwaitHeaders(*keep, settings, headers, optional);
}

bool InternetCloseHandle(HINTERNET h) {
  std::lock_guard lock(Reg().mutex);
  // Handle 0 and handles not in the registry are refused before CloseTree is reached.
  if (h == 0 || Reg().objects.find(h) == Reg().objects.end()) return false;
  CloseTree(h);
  return true;
}

InternetFailure InternetLastFailure() {
  std::lock_guard lock(Reg().mutex);
  return Reg().lastFailure;
}

std::string DescribeFailure(const InternetFailure& failure) {
  return failure.Host.empty() ? failure.Reason : failure.Host + ": " + failure.Reason;
}

std::function<void()> SetInternetWaitHook(std::function<void()> hook) {
  std::lock_guard lock(Reg().mutex);
  // Returns the hook it replaces, which InternetWaitHookOwner keeps and puts back when it goes.
  return std::exchange(Reg().waitHook, std::move(hook));
}

void InternetCloseAllHandles() {
  std::lock_guard lock(Reg().mutex);
  // The roots are gathered first, so the map is not walked while CloseTree closes entries; closing
  // a root also closes everything opened under it.
  std::vector<HINTERNET> roots;
  for (const auto& [id, object] : Reg().objects)
    if (object.parent == 0) roots.push_back(id);
  for (HINTERNET h : roots) CloseTree(h);
}

void SetInternetOpenFailsForTesting(bool fails) {
  std::lock_guard lock(Reg().mutex);
  Reg().openFails = fails;
}

std::size_t OpenInternetHandleCount() {
  std::lock_guard lock(Reg().mutex);
  return Reg().objects.size();
}

void SetTimeoutsForTesting(long connectSeconds, long lowSpeedSeconds) {
  std::lock_guard lock(Reg().mutex);
  Reg().connectTimeout = connectSeconds;
  Reg().lowSpeedTime = lowSpeedSeconds;
}

void SetTrustedAuthoritiesForTesting(const std::string& caFile) {
  std::lock_guard lock(Reg().mutex);
  Reg().trustedAuthorities = caFile;
}

// Puts back the limits defined in inet.h.
void ResetTimeoutsForTesting() { SetTimeoutsForTesting(kConnectTimeoutSeconds, kLowSpeedSeconds); }

}  // namespace Platform
