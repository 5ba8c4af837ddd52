// The address cracker on arbitrary text and rooms: every part it gives is a part of the
// address and fits the room it was offered.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_invariant.h"
#include "platform/inet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The room ranges from -1 to 300, so negative and zero rooms are tried too; it never exceeds the
  // 300-byte buffers, which keeps the terminator check below in bounds.
  const std::int32_t room = input.ConsumeIntegralInRange<std::int32_t>(-1, 300);
  const bool withExtra = input.ConsumeBool();
  // The length passed with the text may be negative, shorter than the text or longer than it.
  const std::int32_t urlLength = input.ConsumeIntegralInRange<std::int32_t>(-1, 400);
  const std::string url = input.ConsumeRemainingBytesAsString();

  // Buffers start filled with spaces, so a '\0' found at a part's length was written by the
  // cracker, not left over.
  std::string scheme(300, ' '), host(300, ' '), user(300, ' '), password(300, ' '), path(300, ' '), extra(300, ' ');
  Platform::URL_COMPONENTS parts;
  parts.lpszScheme = &scheme;
  parts.dwSchemeLength = room;
  parts.lpszHostName = &host;
  parts.dwHostNameLength = room;
  parts.lpszUserName = &user;
  parts.dwUserNameLength = room;
  parts.lpszPassword = &password;
  parts.dwPasswordLength = room;
  parts.lpszUrlPath = &path;
  parts.dwUrlPathLength = room;
  // The extra-info buffer is offered only on some inputs, so cracking is tried both with and
  // without it.
  if (withExtra) {
    parts.lpszExtraInfo = &extra;
    parts.dwExtraInfoLength = room;
  }
  // An address the cracker refuses proves nothing here; only an accepted crack is checked.
  if (!Platform::InternetCrackUrl(url, urlLength, 0, parts)) return 0;

  using fuzzutil::Require;
  Require(url.find("://") != std::string::npos, "an address has \"://\"");
  Require(parts.nPort >= 0 && parts.nPort <= 65535, "a port is 0 to 65535");
  const std::pair<const std::string*, std::int32_t> given[] = {
      {&scheme, parts.dwSchemeLength}, {&host, parts.dwHostNameLength}, {&user, parts.dwUserNameLength},
      {&password, parts.dwPasswordLength}, {&path, parts.dwUrlPathLength}, {&extra, parts.dwExtraInfoLength}};
  for (const auto& [buffer, length] : given) {
    if (buffer == &extra && !withExtra) continue;
    // The room counts the terminator: with a room of 10, a part holds at most 9 bytes, with '\0'
    // at index 9.
    Require(length >= 0 && length < room, "a part and its terminator fit the room offered");
    Require((*buffer)[static_cast<std::size_t>(length)] == '\0', "a part is terminated");
    Require(fuzzutil::Contains(url, buffer->substr(0, static_cast<std::size_t>(length))), "a part is a part of the address");
  }
  const bool network = parts.nScheme == Platform::INTERNET_SCHEME_HTTP || parts.nScheme == Platform::INTERNET_SCHEME_HTTPS ||
                       parts.nScheme == Platform::INTERNET_SCHEME_FTP || parts.nScheme == Platform::INTERNET_SCHEME_GOPHER;
  Require(!network || parts.dwHostNameLength > 0, "a network address has a host");
  return 0;
}
