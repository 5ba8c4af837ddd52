#pragma once
// The handles of the internet client: what each number stands for (a session, a connection
// or a request), which handle it was opened under, and the settings every new request
// takes. Internal to platform/: callers use platform/inet.h.

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/inet.h"
#include "platform/inet_response.h"

namespace Platform {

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
  explicit Request(std::uint32_t requestFlags)
      : flags(requestFlags), head((requestFlags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0) {}
  ~Request() {
    if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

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
  bool paused = false;  // the body buffer was full: libcurl takes no more bytes until resumed
  bool done = false;
  CURLcode result = CURLE_OK;
  long stallSeconds = 0;  // the silence after which the transfer gives up

  // The response: the latest head (the final one once head.Final()), and the body bytes
  // received and not yet read.
  ResponseHead head;
  std::string body;
  std::size_t bodyPos = 0;

  // libcurl's own words on a failure, for InternetLastFailure.
  char errorText[CURL_ERROR_SIZE] = {};

  // Set when the handle is closed while a wait on it runs window events; the wait then ends
  // at once and the call fails.
  bool closed = false;

  std::size_t Buffered() const { return body.size() - bodyPos; }
};

// The most body bytes a request holds unread before it lets the socket wait: a fast server
// must not fill memory faster than the caller reads.
inline constexpr std::size_t kBodyBufferLimit = 256 * 1024;
// The most bytes libcurl takes from the socket at once; a request holds less than
// kBodyBufferLimit + kReceiveBufferBytes unread.
inline constexpr long kReceiveBufferBytes = 256 * 1024;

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
  // Every call holds it; recursive because the wait hook may call back in (closing a handle).
  std::recursive_mutex mutex;
  std::map<HINTERNET, Object> objects;
  HINTERNET next = 0x100;
  bool openFails = false;
  long connectTimeout = kConnectTimeoutSeconds;
  long lowSpeedTime = kLowSpeedSeconds;
  std::string trustedAuthorities;  // empty: libcurl's default trust store
  std::function<void()> waitHook;
  InternetFailure lastFailure;
};

Registry& Reg();
HINTERNET Add(Object object);
// The object behind `h` when it is of `kind`; null otherwise.
Object* Find(HINTERNET h, Kind kind);
// The session a handle belongs to (the handle itself when it is one).
Session* SessionOf(HINTERNET h);
// Closes `h` and everything opened under it; a request waited on learns it through `closed`.
void CloseTree(HINTERNET h);

}  // namespace Platform
