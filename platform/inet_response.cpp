#include "platform/inet_response.h"

#include <strings.h>

#include <algorithm>

namespace Platform {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A Content-Length value may be a list ("42, 42"); the list names one length only when
// every member is the same.
bool OneLength(std::string_view value, std::string& length) {
  length.clear();
  while (true) {
    const std::size_t comma = value.find(',');
    const std::string_view member = TrimBlanks(value.substr(0, comma));
    if (!length.empty() && member != length) return false;
    length = member;
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace

void ResponseHead::Feed(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    StartHead(line);
    return;
  }
  if (!sawStatusLine_ || final_) return;  // not HTTP, or trailers after the final head
  headBytes_ += line.size();
  if (headBytes_ > kMaxHeadBytes) {
    tooLarge_ = true;
    return;
  }
  if (line.empty() || line == "\n" || line == "\r\n") {
    EndHead();
    return;
  }
  if (line.front() == ' ' || line.front() == '\t') {  // folded onto the previous line
    if (!headers_.empty()) {
      std::string& value = headers_.back().second;
      const std::string_view more = TrimBlanks(line);
      if (!more.empty()) value += (value.empty() ? "" : " ") + std::string(more);
    }
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;  // not a header line
  AddHeader(line.substr(0, colon), std::string(TrimBlanks(line.substr(colon + 1))));
}

void ResponseHead::StartHead(std::string_view statusLine) {
  sawStatusLine_ = true;
  final_ = false;
  headers_.clear();
  status_ = 0;
  reason_.clear();
  headBytes_ = statusLine.size();
  if (headBytes_ > kMaxHeadBytes) {
    tooLarge_ = true;
    return;
  }
  // "HTTP/1.1 200 OK", "HTTP/2 200": version, code, and a reason phrase that may be absent.
  const std::string_view rest = TrimBlanks(statusLine);
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return;
  std::string_view code = rest.substr(space + 1);
  const std::size_t end = code.find(' ');
  if (end != std::string_view::npos) reason_ = TrimBlanks(code.substr(end + 1));
  code = code.substr(0, end);
  // Anything but three digits is no status code at all ("-1", "2000", "20x", and "099",
  // which would read back as two digits).
  const bool threeDigits = code.size() == 3 && code[0] != '0' && std::all_of(code.begin(), code.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (threeDigits) status_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

void ResponseHead::EndHead() {
  const bool interim = status_ >= 100 && status_ < 200;
  const bool followed = followRedirects_ && status_ >= 300 && status_ < 400 && Header("Location") != nullptr;
  if (!interim && !followed) final_ = true;
}

void ResponseHead::AddHeader(std::string_view name, std::string value) {
  if (SameName(name, "Content-Length")) {
    std::string length;
    if (!OneLength(value, length)) {
      broken_ = true;
      return;
    }
    if (const std::string* earlier = Header("Content-Length")) {
      if (*earlier != length) broken_ = true;
      return;  // the same length said twice is still one length
    }
    value = length;
  }
  headers_.emplace_back(std::string(name), std::move(value));
}

const std::string* ResponseHead::Header(std::string_view name, std::int32_t index) const {
  for (const auto& [headerName, headerValue] : headers_) {
    if (!SameName(headerName, name)) continue;
    if (index-- == 0) return &headerValue;
  }
  return nullptr;
}

}  // namespace Platform
