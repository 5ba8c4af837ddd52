/*
 * Trims spaces, lowers ASCII letters and reads a signed decimal with an optional fraction as a
 * whole number, rounding halves to even and capping large values at plus or minus 2^40.
 */
#include "id3/numeric.h"

namespace mdlID3 {

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // An empty or all-space text gives an empty view; without this, npos would reach the substr
  // arithmetic.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ParseWholeNumber(std::string_view text, std::int64_t& value) {
  constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
  std::string_view s = TrimSpaces(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const auto dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  // A bare "." or "-" fails, while "5." and ".5" both parse.
  if (whole.empty() && fraction.empty()) return false;
  for (std::string_view part : {whole, fraction})
    for (char c : part)
      if (c < '0' || c > '9') return false;

  std::int64_t n = 0;
  for (char c : whole) {
    n = n * 10 + (c - '0');
    // Checked after each digit, so n cannot overflow; "99999999999999" returns 2^40 at once, and
    // its fraction is ignored.
    if (n >= kSaturated) {
      value = negative ? -kSaturated : kSaturated;
      return true;
    }
  }
  // Round half to even: compare the fraction with one half digit by digit.
  if (!fraction.empty()) {
    const char first = fraction.front();
    const bool restNonZero = fraction.find_first_not_of('0', 1) != std::string_view::npos;
    // For example, "2.5" stays 2, "3.5" becomes 4, "2.50" stays 2 and "2.51" becomes 3.
    if (first > '5' || (first == '5' && restNonZero) || (first == '5' && !restNonZero && (n % 2) == 1))
      ++n;
  }
  value = negative ? -n : n;
  return true;
}

}  // namespace mdlID3
