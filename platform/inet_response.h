#pragma once
// The head of an HTTP response, read line by line as libcurl hands the lines over: the
// status line, the header lines, the blank line that ends the head. Pure: no network, no
// libcurl, so every rule can be tried from a table.
//
// One request may see several heads: interim ones (1xx) and redirects that are followed
// come before the final one, and each new status line starts the head afresh. Lines that
// come before any status line are not HTTP (an FTP server's replies, which libcurl passes
// on the same way) and are passed over.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

// The most bytes one head may take, its status line included: a head is a few hundred bytes,
// and one that goes on past this is refused instead of held (libcurl holds one line of up to
// 100 KiB before it hands it over; redirects are limited in number, so a request holds at
// most that many heads of this size in turn).
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

class ResponseHead {
 public:
  // `followRedirects`: a 3xx head that names a Location is followed by the client, so the
  // head after it is the one that counts.
  explicit ResponseHead(bool followRedirects) : followRedirects_(followRedirects) {}

  // Takes one line as received, its line end included or not.
  void Feed(std::string_view line);
  // Body bytes have started to flow: whatever head came last is the final one.
  void BodyBegan() { final_ = true; }

  bool SawStatusLine() const { return sawStatusLine_; }
  // The head whose end has come is the one the body belongs to.
  bool Final() const { return final_; }
  // The response cannot be framed safely (Content-Length values that disagree), or its head
  // went past kMaxHeadBytes: the transfer must fail rather than guess which length is true
  // or hold what never ends.
  bool Broken() const { return broken_ || tooLarge_; }
  bool TooLarge() const { return tooLarge_; }
  // The status code: 100 to 999, or 0 when the status line has none.
  long Status() const { return status_; }
  const std::string& Reason() const { return reason_; }
  // The headers of the latest head, names as sent, values without surrounding blanks.
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
  // The value of occurrence `index` (0 = first) of header `name`, in any letter case; null
  // when there is no such occurrence.
  const std::string* Header(std::string_view name, std::int32_t index = 0) const;

 private:
  void StartHead(std::string_view statusLine);
  void EndHead();
  void AddHeader(std::string_view name, std::string value);

  bool followRedirects_;
  bool sawStatusLine_ = false;
  bool final_ = false;
  bool broken_ = false;
  bool tooLarge_ = false;
  std::size_t headBytes_ = 0;
  long status_ = 0;
  std::string reason_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace Platform
