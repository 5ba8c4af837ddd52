#include <gtest/gtest.h>

#include <string>

#include "platform/inet.h"

using namespace Platform;

namespace {

struct Cracked {
  bool ok = false;
  std::string scheme, host, user, password, path, extra;
  std::int32_t nScheme = 0, nPort = 0;
};

std::string Part(const std::string& buffer, std::int32_t length) {
  return buffer.substr(0, static_cast<std::size_t>(length));
}

// All six parts asked for, with the buffer sizes the general download offers.
Cracked CrackAll(const std::string& url) {
  std::string scheme(255, ' '), host(255, ' '), user(255, ' '), password(255, ' '), path(1024, ' '), extra(1024, ' ');
  URL_COMPONENTS c;
  c.lpszScheme = &scheme;
  c.dwSchemeLength = 255;
  c.lpszHostName = &host;
  c.dwHostNameLength = 255;
  c.lpszUserName = &user;
  c.dwUserNameLength = 255;
  c.lpszPassword = &password;
  c.dwPasswordLength = 255;
  c.lpszUrlPath = &path;
  c.dwUrlPathLength = 1024;
  c.lpszExtraInfo = &extra;
  c.dwExtraInfoLength = 1024;
  Cracked r;
  r.ok = InternetCrackUrl(url, static_cast<std::int32_t>(url.size()), 0, c);
  if (!r.ok) return r;
  r.scheme = Part(scheme, c.dwSchemeLength);
  r.host = Part(host, c.dwHostNameLength);
  r.user = Part(user, c.dwUserNameLength);
  r.password = Part(password, c.dwPasswordLength);
  r.path = Part(path, c.dwUrlPathLength);
  r.extra = Part(extra, c.dwExtraInfoLength);
  r.nScheme = c.nScheme;
  r.nPort = c.nPort;
  return r;
}

TEST(InternetCrackUrl, SplitsAddressesIntoTheirParts) {
  struct Case {
    const char* url;
    const char* scheme;
    std::int32_t nScheme;
    const char* host;
    std::int32_t port;
    const char* user;
    const char* password;
    const char* path;
    const char* extra;
  };
  const Case cases[] = {
      {"http://www.zorla.example/xml/secm12.xml", "http", 3, "www.zorla.example", 80, "", "", "/xml/secm12.xml", ""},
      {"https://h.example:8443/a/b?x=1&y=2#top", "https", 4, "h.example", 8443, "", "", "/a/b", "?x=1&y=2#top"},
      {"ftp://me:secret@files.example/pub/f.mp3", "ftp", 1, "files.example", 21, "me", "secret", "/pub/f.mp3", ""},
      {"gopher://g.example/1", "gopher", 2, "g.example", 70, "", "", "/1", ""},
      {"http://h.example", "http", 3, "h.example", 80, "", "", "", ""},
      {"http://h.example?q=a", "http", 3, "h.example", 80, "", "", "", "?q=a"},
      {"HTTP://H.example:0/x", "HTTP", 3, "H.example", 0, "", "", "/x", ""},
      {"http://[::1]:8080/v6", "http", 3, "::1", 8080, "", "", "/v6", ""},
      {"http://h.example/a b/c%20d", "http", 3, "h.example", 80, "", "", "/a b/c%20d", ""},  // nothing decoded
      {"news://n.example/group", "news", -1, "n.example", 0, "", "", "/group", ""},
  };
  for (const Case& c : cases) {
    const Cracked r = CrackAll(c.url);
    ASSERT_TRUE(r.ok) << c.url;
    EXPECT_EQ(r.scheme, c.scheme) << c.url;
    EXPECT_EQ(r.nScheme, c.nScheme) << c.url;
    EXPECT_EQ(r.host, c.host) << c.url;
    EXPECT_EQ(r.nPort, c.port) << c.url;
    EXPECT_EQ(r.user, c.user) << c.url;
    EXPECT_EQ(r.password, c.password) << c.url;
    EXPECT_EQ(r.path, c.path) << c.url;
    EXPECT_EQ(r.extra, c.extra) << c.url;
  }
}

TEST(InternetCrackUrl, RejectsMalformedAddresses) {
  for (const char* url : {"", "www.zorla.example/x", "http:/x", "://h/x", "1http://h/x", "http:///x", "http://h:abc/x",
                          "http://h:65536/x", "http://h:123456/x", "http://[::1/x", "http://[::1]x/y"}) {
    EXPECT_FALSE(CrackAll(url).ok) << url;
  }
}

TEST(InternetCrackUrl, PathAloneKeepsQueryAndFragmentAndMustFitItsBuffer) {
  const auto crackPath = [](const std::string& url, std::string& out) {
    std::string path(1024, ' ');
    URL_COMPONENTS c;
    c.lpszUrlPath = &path;
    c.dwUrlPathLength = 1024;
    const bool ok = InternetCrackUrl(url, 0, 0, c);
    if (ok) {
      EXPECT_EQ(path.size(), 1024u);  // the buffer keeps its size
      EXPECT_EQ(path[static_cast<std::size_t>(c.dwUrlPathLength)], '\0');
      out = path.substr(0, static_cast<std::size_t>(c.dwUrlPathLength));
    }
    return ok;
  };
  std::string out;
  ASSERT_TRUE(crackPath("http://h/dir/file.mp3?x=1#f", out));
  EXPECT_EQ(out, "/dir/file.mp3?x=1#f");
  ASSERT_TRUE(crackPath("http://h/" + std::string(1022, 'a'), out));  // 1023 characters fit
  EXPECT_EQ(out.size(), 1023u);
  EXPECT_FALSE(crackPath("http://h/" + std::string(1023, 'a'), out));  // 1024 do not
}

TEST(InternetCrackUrl, LengthArgumentLimitsTheText) {
  std::string host(255, ' ');
  URL_COMPONENTS c;
  c.lpszHostName = &host;
  c.dwHostNameLength = 255;
  const std::string url = std::string("http://abc.example/x") + '\0' + "junk";
  ASSERT_TRUE(InternetCrackUrl(url, 0, 0, c));  // 0: up to the terminator
  EXPECT_EQ(host.substr(0, static_cast<std::size_t>(c.dwHostNameLength)), "abc.example");
  c.dwHostNameLength = 255;
  ASSERT_TRUE(InternetCrackUrl("http://abc.example/x", 10, 0, c));  // "http://abc"
  EXPECT_EQ(host.substr(0, static_cast<std::size_t>(c.dwHostNameLength)), "abc");
}

}  // namespace
