#include "net/download_url.h"

#include "net/internet_file.h"
#include "platform/inet.h"
#include "platform/inet_handle.h"

namespace modInternetFile {

std::int32_t Downloading = 0;

namespace {

constexpr std::int32_t kNameRoom = 255;  // scheme, host, user name, password
constexpr std::int32_t kPathRoom = 1024;  // path, query and fragment

// Raises Downloading for the length of one call. A download started by a window event in
// the middle of another one leaves the indicator raised for the outer one when it ends.
class BusyMark {
 public:
  BusyMark() : previous_(Downloading) { Downloading = 1; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
  ~BusyMark() { Downloading = previous_; }

 private:
  std::int32_t previous_;
};

// Offers `room` bytes (spaces) of `buffer` to the split for one part of the address.
void Offer(std::string& buffer, std::int32_t room, std::string*& part, std::int32_t& length) {
  buffer.assign(static_cast<std::size_t>(room), ' ');
  part = &buffer;
  length = room;
}

// The part that the split wrote: the first `length` bytes of its buffer.
std::string Part(const std::string* buffer, std::int32_t length) {
  return buffer->substr(0, static_cast<std::size_t>(length));
}

std::int32_t ServiceOf(std::int32_t scheme) {
  switch (scheme) {
    case Platform::INTERNET_SCHEME_FTP: return Platform::INTERNET_SERVICE_FTP;
    case Platform::INTERNET_SCHEME_GOPHER: return Platform::INTERNET_SERVICE_GOPHER;
    default: return Platform::INTERNET_SERVICE_HTTP;
  }
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Appends the rest of the body to `body`, one block per read, until it ends or a read fails;
// leaves it empty once the body goes past its bound.
void ReadBody(Platform::HINTERNET request, std::int32_t blockSize, const modInternetFile::WorkflowView& view,
              std::string& body) {
  std::string block(static_cast<std::size_t>(blockSize), '\0');
  for (;;) {
    std::int32_t bytesRead = 0;
    if (!Platform::InternetReadFile(request, block.data(), blockSize, bytesRead) || bytesRead <= 0) return;
    if (body.size() + static_cast<std::size_t>(bytesRead) > kMaxDownloadBytes) {
      std::string().swap(body);
      return;
    }
    body.append(block.data(), static_cast<std::size_t>(bytesRead));
    view.Events();
  }
}

}  // namespace

std::string DownloadURL(const std::string& address, std::string& contentType, std::string& contentLength,
                        const std::string& queryText, std::int32_t blockSize,
                        const modInternetFile::WorkflowView& view) {
  const BusyMark busy;

  std::string scheme, host, path, user, password, extra;
  Platform::URL_COMPONENTS parts;
  Offer(scheme, kNameRoom, parts.lpszScheme, parts.dwSchemeLength);
  Offer(host, kNameRoom, parts.lpszHostName, parts.dwHostNameLength);
  Offer(path, kPathRoom, parts.lpszUrlPath, parts.dwUrlPathLength);
  Offer(user, kNameRoom, parts.lpszUserName, parts.dwUserNameLength);
  Offer(password, kNameRoom, parts.lpszPassword, parts.dwPasswordLength);
  Offer(extra, kPathRoom, parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (!Platform::InternetCrackUrl(address, static_cast<std::int32_t>(address.size()), 0, parts)) return {};
  const std::string hostName = Part(parts.lpszHostName, parts.dwHostNameLength);
  const std::string urlPath = Part(parts.lpszUrlPath, parts.dwUrlPathLength);
  const std::string userName = Part(parts.lpszUserName, parts.dwUserNameLength);
  const std::string passwordText = Part(parts.lpszPassword, parts.dwPasswordLength);
  const std::int32_t service = ServiceOf(parts.nScheme);

  const Platform::InetHandle session(
      Platform::InternetOpen(kUserAgent, Platform::INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0));
  if (session.Get() == 0) return {};
  const Platform::InetHandle connection(Platform::InternetConnect(session.Get(), hostName, parts.nPort, userName,
                                                         passwordText, service, 0, 0));
  if (connection.Get() == 0) return {};

  Platform::InetHandle request;
  if (service == Platform::INTERNET_SERVICE_HTTP && !IsBlank(queryText)) {
    // A secure address stays secure on this road too: without the flag the request would
    // go out in clear to the secure port.
    std::uint32_t flags = Platform::INTERNET_FLAG_RELOAD;
    if (parts.nScheme == Platform::INTERNET_SCHEME_HTTPS) flags |= Platform::INTERNET_FLAG_SECURE;
    request.Reset(Platform::HttpOpenRequest(connection.Get(), "GET", urlPath + "?" + queryText, "HTTP/1.1",
                                            "", {}, flags, 0));
    if (request.Get() == 0) return {};
    if (!Platform::HttpSendRequest(request.Get(), "", "")) return {};
  } else {
    request.Reset(Platform::InternetOpenUrl(session.Get(), address, "", Platform::INTERNET_FLAG_RELOAD, 0));
    if (request.Get() == 0) return {};
  }

  contentType = GetContentType(request.Get());
  contentLength = GetContentLength(request.Get());
  std::string body;
  if (blockSize > 0) ReadBody(request.Get(), blockSize, view, body);
  return body;
}

}  // namespace modInternetFile
