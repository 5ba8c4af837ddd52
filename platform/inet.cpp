// The internet client over libcurl's multi interface. Each request owns one easy handle in
// a multi handle of its own, and is driven only while its caller waits for it (opening,
// reading), on the caller's thread.
#include "platform/inet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <utility>

namespace Platform {
namespace {

// ---- libcurl resources ---------------------------------------------------------------

void EnsureCurlInitialised() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ok;
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct EasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// ---- handle objects ------------------------------------------------------------------

enum class Kind { Session, Connection, Request };

struct Session {
  std::string agent;
  std::int32_t accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  std::string proxyBypass;
};

struct Connection {
  std::string server;
  std::int32_t port = 0;
  std::string userName;
  std::string password;
  std::int32_t service = INTERNET_SERVICE_HTTP;
};

struct Request {
  // What to send (filled by InternetOpenUrl or HttpOpenRequest).
  std::string url;
  std::string verb = "GET";
  bool http10 = false;
  std::string referrer;
  std::string accept;
  std::string userName;
  std::string password;
  std::uint32_t flags = 0;

  // The transfer.
  MultiPtr multi;
  EasyPtr easy;
  ListPtr headerList;
  std::string postData;  // libcurl keeps a pointer to it while the transfer runs
  bool started = false;
  bool done = false;
  CURLcode result = CURLE_OK;

  // The response: headers of the latest response (the final one once headersFinal),
  // and the body bytes received and not yet read.
  bool sawStatusLine = false;
  bool headersFinal = false;
  long status = 0;
  std::string statusText;  // the reason phrase of the status line
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::size_t bodyPos = 0;

  // Set when the handle is closed while a wait on it runs window events; the wait then ends
  // at once and the call fails.
  bool closed = false;

  std::size_t Buffered() const { return body.size() - bodyPos; }

  ~Request() {
    if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
  }
};

struct Object {
  explicit Object(Kind k, HINTERNET p = 0) : kind(k), parent(p) {}
  Kind kind;
  HINTERNET parent = 0;
  std::unique_ptr<Session> session;
  std::unique_ptr<Connection> connection;
  // Shared with a call that waits on it, so that closing the handle meanwhile (from a window
  // event run by the wait) cannot pull the request from under that call.
  std::shared_ptr<Request> request;
};

struct Registry {
  std::recursive_mutex mutex;
  std::map<HINTERNET, Object> objects;
  HINTERNET next = 0x100;
  bool openFails = false;
  long connectTimeout = kConnectTimeoutSeconds;
  long lowSpeedTime = kLowSpeedSeconds;
  std::function<void()> waitHook;
};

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

// The session a handle belongs to (the handle itself when it is one).
Session* SessionOf(HINTERNET h) {
  for (int depth = 0; depth < 3 && h != 0; ++depth) {
    auto it = Reg().objects.find(h);
    if (it == Reg().objects.end()) return nullptr;
    if (it->second.kind == Kind::Session) return it->second.session.get();
    h = it->second.parent;
  }
  return nullptr;
}

// ---- callbacks -----------------------------------------------------------------------

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

bool HasHeader(const Request& r, const char* name) {
  return std::any_of(r.headers.begin(), r.headers.end(),
                     [name](const auto& h) { return strcasecmp(h.first.c_str(), name) == 0; });
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t n = size * count;
  // The transfer is only driven while nothing is buffered (a read empties the buffer
  // before it asks for more), so the bytes always go to the end of what is waiting.
  r->body.append(data, n);
  r->headersFinal = true;  // body bytes only flow once the final response has begun
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t n = size * count;
  const std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {  // a new response (after a redirect or 1xx) starts
    r->sawStatusLine = true;
    r->headersFinal = false;
    r->headers.clear();
    const std::size_t space = line.find(' ');
    r->status = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    const std::size_t reason = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
    r->statusText = reason == std::string::npos ? std::string() : Trim(line.substr(reason + 1));
    return n;
  }
  if (!r->sawStatusLine) return n;  // not HTTP (an FTP server's replies)
  if (line == "\r\n" || line == "\n") {
    const bool informational = r->status < 200;
    const bool followed = r->status >= 300 && r->status < 400 && HasHeader(*r, "Location") &&
                          (r->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    if (!informational && !followed) r->headersFinal = true;
    return n;
  }
  if ((line[0] == ' ' || line[0] == '\t') && !r->headers.empty()) {  // folded continuation
    r->headers.back().second += " " + Trim(line);
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string::npos) r->headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  return n;
}

// ---- starting and driving a transfer -------------------------------------------------

// Spaces are sent escaped; everything else of the address goes to the server as given.
// Returns empty text when libcurl cannot parse the address.
std::string CheckedUrl(const std::string& url) {
  if (url.find('\0') != std::string::npos) return {};
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) return {};
  char* raw = nullptr;
  const CURLUcode got = curl_url_get(u.get(), CURLUPART_URL, &raw, 0);
  const std::unique_ptr<char, decltype(&curl_free)> text(raw, &curl_free);
  if (got != CURLUE_OK || !text) return {};
  std::string out;
  for (const char* p = text.get(); *p != '\0'; ++p) {
    if (*p == ' ')
      out += "%20";
    else
      out += *p;
  }
  return out;
}

ListPtr HeaderList(const std::string& headers, const std::string& accept) {
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    if (line.empty()) return;
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown != nullptr) list = grown;
  };
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find('\n', start);
    if (end == std::string::npos) end = headers.size();
    add(Trim(headers.substr(start, end - start)));
    start = end + 1;
  }
  if (!accept.empty()) add("Accept: " + accept);
  return ListPtr(list);
}

bool Start(Request& r, const Session& s, const std::string& extraHeaders, const std::string& optional) {
  EnsureCurlInitialised();
  const std::string url = CheckedUrl(r.url);
  if (url.empty()) return false;
  r.multi.reset(curl_multi_init());
  r.easy.reset(curl_easy_init());
  if (!r.multi || !r.easy) return false;
  CURL* e = r.easy.get();
  const Registry& reg = Reg();
  bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,ftp") == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp") == CURLE_OK;
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, (r.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, reg.connectTimeout);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, reg.lowSpeedTime);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, r.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!s.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, s.agent.c_str());
  if (s.accessType == INTERNET_OPEN_TYPE_DIRECT) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  } else if (s.accessType == INTERNET_OPEN_TYPE_PROXY) {
    curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
    if (!s.proxyBypass.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, s.proxyBypass.c_str());
  }
  if (!r.userName.empty()) curl_easy_setopt(e, CURLOPT_USERNAME, r.userName.c_str());
  if (!r.password.empty()) curl_easy_setopt(e, CURLOPT_PASSWORD, r.password.c_str());
  if (!r.referrer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, r.referrer.c_str());
  if (r.verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (r.verb == "POST") {
    r.postData = optional;
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.postData.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.postData.size()));
  }
  r.headerList = HeaderList(extraHeaders, r.accept);
  if (r.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headerList.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  if (!ok || curl_multi_add_handle(r.multi.get(), e) != CURLM_OK) return false;
  r.started = true;
  return true;
}

// Drives the transfer until `ready` holds or the transfer has ended.
template <typename Ready>
void Pump(Request& r, Ready ready) {
  auto lastHook = std::chrono::steady_clock::now();
  while (!r.done && !r.closed && !ready()) {
    int running = 0;
    if (curl_multi_perform(r.multi.get(), &running) != CURLM_OK) {
      r.done = true;
      r.result = CURLE_RECV_ERROR;
      break;
    }
    int pending = 0;
    while (CURLMsg* msg = curl_multi_info_read(r.multi.get(), &pending)) {
      if (msg->msg == CURLMSG_DONE) {
        r.done = true;
        r.result = msg->data.result;
      }
    }
    if (r.done || ready()) break;
    if (running == 0) {  // nothing runs and nothing was reported: do not spin
      r.done = true;
      r.result = CURLE_RECV_ERROR;
      break;
    }
    curl_multi_poll(r.multi.get(), nullptr, 0, kWaitSliceMs / 2, nullptr);
    // Only a wait that lasts runs the hook: a fast transfer pays nothing for it.
    const auto now = std::chrono::steady_clock::now();
    if (Reg().waitHook && now - lastHook >= std::chrono::milliseconds(kWaitSliceMs)) {
      Reg().waitHook();
      lastHook = std::chrono::steady_clock::now();
    }
  }
}

// Sends and waits for the final response's headers. False when no response came, or the
// handle was closed meanwhile.
bool SendAndAwaitHeaders(Request& r, const Session& s, const std::string& headers, const std::string& optional) {
  if (r.started || !Start(r, s, headers, optional)) return false;
  Pump(r, [&r] { return r.headersFinal; });
  if (r.closed) return false;
  if (r.headersFinal) return true;
  // No final response header block: a successful end still counts (an FTP file, a body
  // without headers), a failed one does not.
  return r.done && r.result == CURLE_OK;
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

}  // namespace

// ---- the API -------------------------------------------------------------------------

HINTERNET InternetOpen(const std::string& agent, std::int32_t accessType, const std::string& proxy,
                       const std::string& proxyBypass, std::uint32_t flags) {
  std::lock_guard lock(Reg().mutex);
  if (Reg().openFails || flags != 0) return 0;
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
      accessType != INTERNET_OPEN_TYPE_PROXY)
    return 0;
  if (accessType == INTERNET_OPEN_TYPE_PROXY && proxy.empty()) return 0;
  EnsureCurlInitialised();
  Object o(Kind::Session);
  o.session = std::make_unique<Session>(Session{agent, accessType, proxy, proxyBypass});
  return Add(std::move(o));
}

HINTERNET InternetOpenUrl(HINTERNET session, const std::string& url, const std::string& headers,
                          std::uint32_t flags, std::uintptr_t /*context*/) {
  std::lock_guard lock(Reg().mutex);
  Object* s = Find(session, Kind::Session);
  if (s == nullptr) return 0;
  auto request = std::make_shared<Request>();
  request->url = url;
  request->flags = flags;
  // Registered under its session before the wait, so that closing the session meanwhile
  // ends the wait; the session's settings are copied, since it may go while we wait.
  const Session settings = *s->session;
  Object o(Kind::Request, session);
  o.request = request;
  const HINTERNET h = Add(std::move(o));
  if (!SendAndAwaitHeaders(*request, settings, headers, {})) {
    if (!request->closed) CloseTree(h);
    return 0;
  }
  return h;
}

bool InternetReadFile(HINTERNET h, void* buffer, std::int32_t toRead, std::int32_t& bytesRead) {
  std::lock_guard lock(Reg().mutex);
  bytesRead = 0;
  Object* o = Find(h, Kind::Request);
  if (o == nullptr || toRead < 0 || (buffer == nullptr && toRead > 0)) return false;
  const std::shared_ptr<Request> keep = o->request;
  Request& r = *keep;
  if (!r.started) return false;
  if (toRead == 0) return true;
  Pump(r, [&r] { return r.Buffered() > 0; });
  if (r.closed) return false;
  if (r.Buffered() == 0) return r.done && r.result == CURLE_OK;  // end of body, or failure
  const std::size_t n = std::min<std::size_t>(r.Buffered(), static_cast<std::size_t>(toRead));
  std::memcpy(buffer, r.body.data() + r.bodyPos, n);
  r.bodyPos += n;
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
  if (!r.sawStatusLine) return false;

  std::string value;
  std::int32_t nextIndex = index + 1;
  if (infoLevel == HTTP_QUERY_STATUS_CODE) {
    if (index != 0) return false;
    value = std::to_string(r.status);
  } else if (infoLevel == HTTP_QUERY_STATUS_TEXT) {
    if (index != 0) return false;
    value = r.statusText;
  } else {
    const char* name = infoLevel == HTTP_QUERY_CONTENT_TYPE     ? "Content-Type"
                       : infoLevel == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                       : infoLevel == HTTP_QUERY_LOCATION       ? "Location"
                                                                : nullptr;
    if (name == nullptr) return false;
    std::int32_t seen = 0;
    bool found = false;
    for (const auto& [headerName, headerValue] : r.headers) {
      if (strcasecmp(headerName.c_str(), name) != 0) continue;
      if (seen++ == index) {
        value = headerValue;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }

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
  if (c == nullptr || c->connection->service != INTERNET_SERVICE_HTTP) return 0;
  const std::string method = verb.empty() ? "GET" : verb;
  if (method != "GET" && method != "HEAD" && method != "POST") return 0;
  if (!version.empty() && version != "HTTP/1.0" && version != "HTTP/1.1") return 0;

  const Connection& conn = *c->connection;
  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  const std::int32_t port = conn.port != INTERNET_INVALID_PORT_NUMBER ? conn.port : secure ? 443 : 80;
  const std::string host = conn.server.find(':') != std::string::npos ? "[" + conn.server + "]" : conn.server;
  std::string object = objectName;
  if (object.empty() || object.front() != '/') object.insert(object.begin(), '/');

  auto request = std::make_shared<Request>();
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
  request->flags = flags;
  Object o(Kind::Request, connect);
  o.request = std::move(request);
  return Add(std::move(o));
}

bool HttpSendRequest(HINTERNET request, const std::string& headers, const std::string& optional) {
  std::lock_guard lock(Reg().mutex);
  Object* o = Find(request, Kind::Request);
  if (o == nullptr) return false;
  const Session* s = SessionOf(request);
  if (s == nullptr) return false;
  const std::shared_ptr<Request> keep = o->request;
  const Session settings = *s;
  return SendAndAwaitHeaders(*keep, settings, headers, optional);
}

bool InternetCloseHandle(HINTERNET h) {
  std::lock_guard lock(Reg().mutex);
  if (h == 0 || Reg().objects.find(h) == Reg().objects.end()) return false;
  CloseTree(h);
  return true;
}

void SetInternetWaitHook(std::function<void()> hook) {
  std::lock_guard lock(Reg().mutex);
  Reg().waitHook = std::move(hook);
}

void InternetCloseAllHandles() {
  std::lock_guard lock(Reg().mutex);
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

void ResetTimeoutsForTesting() { SetTimeoutsForTesting(kConnectTimeoutSeconds, kLowSpeedSeconds); }

}  // namespace Platform
