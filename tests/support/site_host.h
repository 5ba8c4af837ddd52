#pragma once
// The host of a loopback site as a failure to reach it is named: "127.0.0.1:<port>".
#include <string>

namespace TestSupport {

// "host:port" of an address "scheme://host:port/..."; the address itself when it has no "//".
inline std::string HostOf(const std::string& url) {
  const std::size_t start = url.find("//");
  if (start == std::string::npos) return url;
  const std::size_t end = url.find('/', start + 2);
  return url.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

// `text` with its "<host>" named: the host of `url`, whose port each run chooses.
inline std::string NamingHost(std::string text, const std::string& url) {
  const std::string placeholder = "<host>";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
    text.replace(at, placeholder.size(), HostOf(url));
  return text;
}

}  // namespace TestSupport
