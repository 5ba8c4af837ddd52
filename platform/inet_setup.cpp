// The curl side of a request: the address checked, the options set, and the callbacks that
// feed the response head and the body buffer.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/inet_transfer.h"

namespace Platform {
namespace {

std::string TrimLine(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t n = size * count;
  // The bytes always go to the end of what is waiting: a read takes from the front.
  r->body.append(data, n);
  r->head.BodyBegan();
  // libcurl reads a socket as long as it has bytes, so one turn can bring megabytes; past
  // the limit it is told to stop taking more until resumed. The bytes of this call are
  // taken all the same: held back, libcurl would copy them aside and hand them over again.
  if (r->Buffered() >= kBodyBufferLimit && !r->paused) {
    r->paused = true;
    curl_easy_pause(r->easy.get(), CURLPAUSE_RECV);
  }
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t n = size * count;
  r->head.Feed(std::string_view(data, n));
  return r->head.Broken() ? 0 : n;  // 0 makes libcurl end the transfer as failed
}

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

// Where a request may be redirected. Content asked for over TLS must arrive over TLS: a
// redirect to plain http or ftp would hand it to a connection anyone on the path can
// change, so such a request follows https only, and one led elsewhere fails as if its
// server could not be reached.
const char* RedirectProtocols(const std::string& checkedUrl) {
  return strncasecmp(checkedUrl.c_str(), "https:", 6) == 0 ? "https" : "http,https,ftp";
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
    add(TrimLine(headers.substr(start, end - start)));
    start = end + 1;
  }
  if (!accept.empty()) add("Accept: " + accept);
  return ListPtr(list);
}

// The host of `url` with its port ("host:port", the scheme's own port where the address
// names none), so that two sites on one host are told apart; empty when it has no host.
std::string HostAndPortOf(const char* url) {
  if (url == nullptr) return {};
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return {};
  const auto part = [&u](CURLUPart which, unsigned flags) {
    char* raw = nullptr;
    if (curl_url_get(u.get(), which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::string();
    const std::unique_ptr<char, decltype(&curl_free)> text(raw, &curl_free);
    return std::string(text.get());
  };
  const std::string host = part(CURLUPART_HOST, 0);
  if (host.empty()) return {};
  const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return port.empty() ? host : host + ":" + port;
}

// A failure in the words a user reads after the host's name: the system's reason for a
// failed connect, and libcurl's own text where it says more than its code (the TLS
// library's reason for a failed handshake).
std::string ReasonOf(const Request& r) {
  if (r.head.TooLarge()) return "the response's head is too large";
  if (r.head.Broken()) return "the response's length cannot be told";
  const std::string detail = r.errorText;
  switch (r.result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "host not found";
    case CURLE_COULDNT_CONNECT: {
      // The system's own word ("Connection refused", "Network is unreachable").
      long error = 0;
      curl_easy_getinfo(r.easy.get(), CURLINFO_OS_ERRNO, &error);
      return error != 0 ? std::string(std::strerror(static_cast<int>(error))) : "could not connect";
    }
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The last head a redirect: its Location was what could not be followed.
      return r.head.Status() / 100 == 3 ? "redirected to an address whose scheme is not followed"
                                        : "scheme not served";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return "TLS failure: " + (detail.empty() ? std::string(curl_easy_strerror(r.result)) : detail);
    default:
      return detail.empty() ? curl_easy_strerror(r.result) : detail;
  }
}

}  // namespace

InternetFailure FailureOf(const Request& r) {
  if (!r.started) return {"", "the address cannot be used"};
  const char* url = nullptr;
  curl_easy_getinfo(r.easy.get(), CURLINFO_EFFECTIVE_URL, &url);
  std::string host = HostAndPortOf(url);
  if (host.empty()) host = HostAndPortOf(r.url.c_str());
  return {host, ReasonOf(r)};
}

void EnsureCurlInitialised() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ok;
}

bool StartTransfer(Request& r, const Session& s, const std::string& extraHeaders, const std::string& optional) {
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
  ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(url)) == CURLE_OK;
  // Only tests name other authorities; the program trusts what the system trusts.
  if (!reg.trustedAuthorities.empty())
    ok = ok && curl_easy_setopt(e, CURLOPT_CAINFO, reg.trustedAuthorities.c_str()) == CURLE_OK;
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.errorText);
  // A fast server's bytes come in reads of this size instead of libcurl's 16 KiB: fewer
  // system calls and turns of the transfer per song.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, (r.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, reg.connectTimeout);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, reg.lowSpeedTime);
  r.stallSeconds = reg.lowSpeedTime;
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

}  // namespace Platform
