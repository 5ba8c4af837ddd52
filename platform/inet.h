#pragma once
// The program's internet client, in the shape of the classic Windows internet API that the
// program was designed against, running on libcurl's multi interface on the calling thread.
//
// Handles are plain numbers (0 = none). The caller owns every handle it receives and closes
// it with InternetCloseHandle; closing a handle also closes the handles opened under it
// (requests under a connection, connections and requests under a session). Handle values
// are never reused, so a read on a closed handle fails instead of touching another request.
//
// Nothing here runs on a thread of its own: opening a URL and reading pump the transfer on
// the calling (user-interface) thread until they have what they wait for. While they wait,
// they run the wait hook (SetInternetWaitHook) kWaitSliceMs milliseconds after the wait began
// or the hook last returned (later only by the one non-blocking turn of libcurl under way
// then), so the window stays responsive; a handle closed from the hook makes the waiting
// call fail at once, as if the close had come before it (an open then returns 0 and leaves
// no handle behind). A dead server cannot block forever:
// connecting gives up after kConnectTimeoutSeconds, and a transfer that moves fewer than
// kLowSpeedBytes bytes per second for kLowSpeedSeconds seconds fails (libcurl averages the
// speed over its last few seconds, so a transfer that stalls after a burst fails up to
// about six seconds later than that).
//
// What a server sends is bounded: a response head longer than kMaxHeadBytes
// (platform/inet_response.h) fails the request as an unreachable server does, and a
// request holds at most kBodyBufferLimit body bytes unread. InternetLastFailure tells why
// the latest request found no response.
//
// There is no cache: every request goes to the server, so INTERNET_FLAG_RELOAD changes
// nothing. Redirects are followed (at most kMaxRedirects); a request that starts over https
// follows them only to https, and one led to http or ftp fails as an unreachable server
// does (InternetOpenUrl returns 0, HttpSendRequest false). The proxy settings of the
// environment (http_proxy, https_proxy, no_proxy, ...) play the system's preconfigured ones.
// Schemes served: http, https and ftp.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

using HINTERNET = std::uintptr_t;

// Limits that keep a dead or stalled server from hanging the program.
inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kLowSpeedBytes = 1;
inline constexpr long kLowSpeedSeconds = 30;
inline constexpr long kMaxRedirects = 20;
// The longest a waiting call goes from the wait hook's return to its next call (a wait that
// ends sooner does not run it).
inline constexpr int kWaitSliceMs = 100;

// Access types of InternetOpen. Every type uses the environment's proxy settings, except
// DIRECT, which uses no proxy, and PROXY, which uses the proxy named in the call.
inline constexpr std::int32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr std::int32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr std::int32_t INTERNET_OPEN_TYPE_PROXY = 3;

// Request flags.
inline constexpr std::uint32_t INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr std::uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
inline constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x00800000u;            // HttpOpenRequest: https
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000u;  // do not follow redirects

// Services of InternetConnect.
inline constexpr std::int32_t INTERNET_SERVICE_FTP = 1;
inline constexpr std::int32_t INTERNET_SERVICE_GOPHER = 2;
inline constexpr std::int32_t INTERNET_SERVICE_HTTP = 3;

// Port 0 in InternetConnect: the service's default port (80, or 443 for a secure request).
inline constexpr std::int32_t INTERNET_INVALID_PORT_NUMBER = 0;

// Scheme numbers of InternetCrackUrl.
inline constexpr std::int32_t INTERNET_SCHEME_UNKNOWN = -1;
inline constexpr std::int32_t INTERNET_SCHEME_FTP = 1;
inline constexpr std::int32_t INTERNET_SCHEME_GOPHER = 2;
inline constexpr std::int32_t INTERNET_SCHEME_HTTP = 3;
inline constexpr std::int32_t INTERNET_SCHEME_HTTPS = 4;
inline constexpr std::int32_t INTERNET_SCHEME_FILE = 5;

// Information levels of HttpQueryInfo (values as text).
inline constexpr std::int32_t HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr std::int32_t HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr std::int32_t HTTP_QUERY_LOCATION = 33;
inline constexpr std::int32_t HTTP_QUERY_STATUS_CODE = 19;
inline constexpr std::int32_t HTTP_QUERY_STATUS_TEXT = 20;
inline constexpr std::int32_t HTTP_QUERY_LAST_MODIFIED = 11;
inline constexpr std::int32_t HTTP_QUERY_ETAG = 54;
inline constexpr std::int32_t HTTP_QUERY_CONTENT_RANGE = 68;
inline constexpr std::int32_t HTTP_QUERY_RETRY_AFTER = 36;

// Opens a session. `agent` is sent as the User-Agent header (an empty agent sends none).
// `proxy` is used only with INTERNET_OPEN_TYPE_PROXY; `proxyBypass` is a no_proxy list for
// that type. `flags` must be 0. Returns 0 on failure.
HINTERNET InternetOpen(const std::string& agent, std::int32_t accessType, const std::string& proxy,
                       const std::string& proxyBypass, std::uint32_t flags);

// Opens `url` under session `session` and returns once the final response's headers are in
// (redirects followed), the body has ended, or the transfer failed. `headers` holds extra
// request header lines ("Name: value", separated by CR LF or LF; may be empty). Returns the
// request handle, or 0 when the address cannot be parsed, the scheme is not served, the
// server cannot be reached, or no response arrives. An error status (404, 500, ...) is a
// response: its handle is returned and its body can be read. Spaces in the address are
// accepted and sent as %20. `context` is kept but unused.
HINTERNET InternetOpenUrl(HINTERNET session, const std::string& url, const std::string& headers,
                          std::uint32_t flags, std::uintptr_t context);

// Reads up to `toRead` bytes of the response body of request `h` into `buffer`. Blocks until
// it has at least one byte, the body has ended (returns true with bytesRead 0) or the
// transfer failed (returns false). Bytes received before a failure are delivered first; the
// read after them fails. Fails at once for an unknown or closed handle, a negative
// `toRead`, or a null buffer with a positive `toRead`. `toRead` 0 returns true with 0 bytes.
bool InternetReadFile(HINTERNET h, void* buffer, std::int32_t toRead, std::int32_t& bytesRead);

// Copies the value of one response header of request `h` (final response only), exactly as
// the server sent it (without the surrounding blanks), into `buffer`. On entry `length` is
// the room in `buffer` (buffer.size() is used when smaller). The value needs length + 1 bytes
// of room (one for the terminator), so a value of `length` bytes or more fails with `length`
// set to the room needed and `buffer` untouched. On success the value and a NUL terminator
// are written over the start of `buffer` (the rest of it is left as it was), `length` becomes
// the value's length and `index` the index of the next occurrence of the header. `index`
// selects the occurrence (0 = first). Fails when the header is absent, the level is unknown
// or `h` is not an open request. HTTP_QUERY_STATUS_CODE gives the status as decimal text, HTTP_QUERY_STATUS_TEXT the status
// line's reason phrase ("Not Found"; may be empty).
bool HttpQueryInfo(HINTERNET h, std::int32_t infoLevel, std::string& buffer, std::int32_t& length,
                   std::int32_t& index);

// The parts of an address, filled by InternetCrackUrl. A part is asked for by pointing its
// buffer at a std::string and setting its length member to the room offered in that string
// (commonly: the string filled with that many spaces and the length set to its size). On
// success the part and a NUL terminator are written over the start of its buffer and its
// length member becomes the part's length; a part that does not fit (its length + 1 exceeds
// the room) makes the whole call fail. Parts without a buffer are left alone.
// When lpszExtraInfo is asked for, the path ends before the first "?" or "#"; otherwise the
// path keeps the query and fragment.
struct URL_COMPONENTS {
  std::string* lpszScheme = nullptr;
  std::int32_t dwSchemeLength = 0;
  std::int32_t nScheme = 0;  // set on success: INTERNET_SCHEME_*
  std::string* lpszHostName = nullptr;
  std::int32_t dwHostNameLength = 0;
  std::int32_t nPort = 0;  // set on success: the explicit port, or the scheme's default (0 if none)
  std::string* lpszUserName = nullptr;
  std::int32_t dwUserNameLength = 0;
  std::string* lpszPassword = nullptr;
  std::int32_t dwPasswordLength = 0;
  std::string* lpszUrlPath = nullptr;
  std::int32_t dwUrlPathLength = 0;
  std::string* lpszExtraInfo = nullptr;
  std::int32_t dwExtraInfoLength = 0;
};

// Splits `url` (its first `urlLength` bytes; 0 = up to the first NUL or the end) of the form
// scheme "://" [user [":" password] "@"] host [":" port] [path] ["?" query] ["#" fragment]
// into its parts. Nothing is decoded or escaped. `flags` must be 0. Fails for a text without
// "://", an empty scheme, a port that is not a number from 0 to 65535, an empty host for
// http, https, ftp and gopher, or a part that does not fit its buffer.
bool InternetCrackUrl(const std::string& url, std::int32_t urlLength, std::uint32_t flags,
                      URL_COMPONENTS& components);

// Records a connection to `server`:`port` for `service` under `session`. No network traffic
// happens until a request is sent. Empty user name and password mean none. Returns 0 when
// `session` is not an open session or `server` is empty.
HINTERNET InternetConnect(HINTERNET session, const std::string& server, std::int32_t port,
                          const std::string& userName, const std::string& password,
                          std::int32_t service, std::uint32_t flags, std::uintptr_t context);

// Prepares an HTTP request on connection `connect` (which must be of INTERNET_SERVICE_HTTP).
// `verb` "GET" (or empty), "HEAD" or "POST"; `objectName` the path and query (a leading "/"
// is added when missing); `version` "HTTP/1.0" or "HTTP/1.1" (empty = 1.1); `referrer` sent
// as Referer when not empty; `acceptTypes` sent as one Accept header when not empty.
// INTERNET_FLAG_SECURE makes the request https; without it the request is plain http, even
// on port 443. Returns 0 on failure (other verbs included).
HINTERNET HttpOpenRequest(HINTERNET connect, const std::string& verb, const std::string& objectName,
                          const std::string& version, const std::string& referrer,
                          const std::vector<std::string>& acceptTypes, std::uint32_t flags,
                          std::uintptr_t context);

// Sends request `request` with extra header lines `headers` (as in InternetOpenUrl) and the
// body `optional` (POST only) and returns once the final response headers are in, as
// InternetOpenUrl does. Returns false when no response arrives or the request was sent before.
bool HttpSendRequest(HINTERNET request, const std::string& headers, const std::string& optional);

// Closes `h` and every handle opened under it. Returns false for 0 or an unknown handle.
bool InternetCloseHandle(HINTERNET h);

// Why a request found no response: the host it tried last (after the redirects it followed;
// empty when the address could not be used at all) and the reason in a few words
// ("connection refused", "host not found", "timed out", "TLS failure: ...").
struct InternetFailure {
  std::string Host;  // "host:port"
  std::string Reason;
};
// The failure of the latest InternetOpenUrl or HttpSendRequest that found no response (a
// later success does not clear it). A request closed while it waited is no failure of the
// network and leaves it as it was.
InternetFailure InternetLastFailure();
// "host:port: reason", or the reason alone when there is no host.
std::string DescribeFailure(const InternetFailure& failure);

// What a waiting call runs between slices (the program lets window events run); none by
// default. Returns the hook installed before. The hook may close handles, those of the
// waiting call included, and may install another hook (or none): the one running is a copy
// and finishes undisturbed; the next slice runs the new one.
std::function<void()> SetInternetWaitHook(std::function<void()> hook);

// Installs a wait hook for its own lifetime and puts the one it replaced back when it goes.
class InternetWaitHookOwner {
 public:
  explicit InternetWaitHookOwner(std::function<void()> hook) : previous_(SetInternetWaitHook(std::move(hook))) {}
  ~InternetWaitHookOwner() { SetInternetWaitHook(std::move(previous_)); }
  InternetWaitHookOwner(const InternetWaitHookOwner&) = delete;
  InternetWaitHookOwner& operator=(const InternetWaitHookOwner&) = delete;

 private:
  std::function<void()> previous_;
};

// Why a read of request `h` failed: the seconds of silence after which its transfer gave up
// (kLowSpeedSeconds, unless a test shortened it) when the server stalled; 0 when it did not
// stall (the connection ended, or the request has not failed).
long InternetStalledFor(HINTERNET h);

// Closes every open handle (the program is ending): calls waiting on them fail at once.
void InternetCloseAllHandles();

// Test hooks: make every InternetOpen fail until switched off again, and count open handles.
void SetInternetOpenFailsForTesting(bool fails);
std::size_t OpenInternetHandleCount();
// Test hook: shorter limits for the dead-server cases (applies to requests started later).
void SetTimeoutsForTesting(long connectSeconds, long lowSpeedSeconds);
void ResetTimeoutsForTesting();
// Test hook: requests started later trust the certificate authorities of the PEM file
// `caFile` instead of the system's; empty text goes back to the system's. Certificates are
// always checked, host name included.
void SetTrustedAuthoritiesForTesting(const std::string& caFile);

}  // namespace Platform
