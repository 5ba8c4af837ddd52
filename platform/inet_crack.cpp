// InternetCrackUrl: splitting an address into its parts, byte for byte, nothing decoded.
#include "platform/inet.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace Platform {
namespace {

// Compared in lower case, so "HTTP" and "Http" both give INTERNET_SCHEME_HTTP; a well-formed
// scheme not listed gives INTERNET_SCHEME_UNKNOWN.
std::int32_t SchemeNumber(const std::string& scheme) {
  std::string lower = scheme;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "ftp") return INTERNET_SCHEME_FTP;
  if (lower == "gopher") return INTERNET_SCHEME_GOPHER;
  if (lower == "http") return INTERNET_SCHEME_HTTP;
  if (lower == "https") return INTERNET_SCHEME_HTTPS;
  if (lower == "file") return INTERNET_SCHEME_FILE;
  return INTERNET_SCHEME_UNKNOWN;
}

// Schemes without a default here, file and unknown ones, give 0, which becomes nPort when the
// address names no port.
std::int32_t DefaultPort(std::int32_t scheme) {
  switch (scheme) {
    case INTERNET_SCHEME_FTP: return 21;
    case INTERNET_SCHEME_GOPHER: return 70;
    case INTERNET_SCHEME_HTTP: return 80;
    case INTERNET_SCHEME_HTTPS: return 443;
    default: return 0;
  }
}

// A letter first, then letters, digits, '+', '-' or '.': "svn+ssh" passes, while "1http" and an
// empty scheme fail.
bool ValidSchemeText(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// A part fits when its text and a terminator fit the room offered.
bool Fits(const std::string* buffer, std::int32_t room, const std::string& part) {
  if (buffer == nullptr) return true;
  // With a declared length of 8 but a 20-character string, room is 8: a 7-byte part fits and an
  // 8-byte part does not.
  const std::size_t usable = std::min<std::size_t>(room < 0 ? 0 : static_cast<std::size_t>(room), buffer->size());
  return part.size() + 1 <= usable;
}

void Store(std::string* buffer, std::int32_t& length, const std::string& part) {
  if (buffer == nullptr) return;
  // Only the first part.size() + 1 characters are overwritten; the rest of the string stays as it
  // was.
  std::copy(part.begin(), part.end(), buffer->begin());
  (*buffer)[part.size()] = '\0';
  length = static_cast<std::int32_t>(part.size());
}

}  // namespace

bool InternetCrackUrl(const std::string& url, std::int32_t urlLength, std::uint32_t flags,
                      URL_COMPONENTS& c) {
  if (flags != 0) return false;
  std::string text;
  // Zero or a negative length cuts the text at the first NUL, or takes all of it when there is
  // none.
  if (urlLength <= 0) {
    text = url.substr(0, url.find('\0'));
  } else {
    text = url.substr(0, static_cast<std::size_t>(urlLength));
  }

  const std::size_t sep = text.find("://");
  if (sep == std::string::npos) return false;
  const std::string scheme = text.substr(0, sep);
  if (!ValidSchemeText(scheme)) return false;
  const std::int32_t schemeNumber = SchemeNumber(scheme);

  const std::size_t authorityStart = sep + 3;
  std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = text.size();
  const std::string authority = text.substr(authorityStart, authorityEnd - authorityStart);
  const std::string rest = text.substr(authorityEnd);

  std::string user, password, hostPort = authority;
  // The last '@' ends the user info, and the first ':' inside it splits user from password:
  // "u@x:p@host" gives user "u@x", password "p" and host "host".
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    const std::string userInfo = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
    const std::size_t colon = userInfo.find(':');
    user = userInfo.substr(0, colon);
    if (colon != std::string::npos) password = userInfo.substr(colon + 1);
  }

  std::string host = hostPort;
  std::string portText;
  bool hasPort = false;
  // A bracketed host loses its brackets, and anything after ']' must be ":port": "[::1]:8080"
  // gives host "::1" and port 8080.
  if (!hostPort.empty() && hostPort.front() == '[') {
    const std::size_t close = hostPort.find(']');
    if (close == std::string::npos) return false;
    host = hostPort.substr(1, close - 1);
    const std::string after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      portText = after.substr(1);
      hasPort = true;
    }
  } else if (const std::size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
    host = hostPort.substr(0, colon);
    portText = hostPort.substr(colon + 1);
    hasPort = true;
  }

  std::int32_t port = DefaultPort(schemeNumber);
  // An empty port after the colon, as in "host:", keeps the scheme's default port.
  if (hasPort && !portText.empty()) {
    // Five digits at most keeps stol within range, so only the 65535 check remains: "65536" fails,
    // while "00080" gives 80.
    if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(),
                                            [](unsigned char ch) { return std::isdigit(ch); }))
      return false;
    const long value = std::stol(portText);
    if (value > 65535) return false;
    port = static_cast<std::int32_t>(value);
  }

  const bool network = schemeNumber == INTERNET_SCHEME_HTTP || schemeNumber == INTERNET_SCHEME_HTTPS ||
                       schemeNumber == INTERNET_SCHEME_FTP || schemeNumber == INTERNET_SCHEME_GOPHER;
  if (network && host.empty()) return false;

  std::string path = rest;
  std::string extra;
  // The query and fragment are split off only when the caller asks for lpszExtraInfo; otherwise
  // the path keeps them.
  if (c.lpszExtraInfo != nullptr) {
    const std::size_t q = rest.find_first_of("?#");
    if (q != std::string::npos) {
      path = rest.substr(0, q);
      extra = rest.substr(q);
    }
  }

  // Every part is checked before anything is stored, so a part that does not fit fails the call
  // with every buffer left untouched.
  if (!Fits(c.lpszScheme, c.dwSchemeLength, scheme) || !Fits(c.lpszHostName, c.dwHostNameLength, host) ||
      !Fits(c.lpszUserName, c.dwUserNameLength, user) || !Fits(c.lpszPassword, c.dwPasswordLength, password) ||
      !Fits(c.lpszUrlPath, c.dwUrlPathLength, path) || !Fits(c.lpszExtraInfo, c.dwExtraInfoLength, extra))
    return false;

  Store(c.lpszScheme, c.dwSchemeLength, scheme);
  Store(c.lpszHostName, c.dwHostNameLength, host);
  Store(c.lpszUserName, c.dwUserNameLength, user);
  Store(c.lpszPassword, c.dwPasswordLength, password);
  Store(c.lpszUrlPath, c.dwUrlPathLength, path);
  Store(c.lpszExtraInfo, c.dwExtraInfoLength, extra);
  c.nScheme = schemeNumber;
  c.nPort = port;
  return true;
}

}  // namespace Platform
