#include "download/progress.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>

namespace modMain {
namespace {

// Below this, a double keeps at least 7 of its 53 mantissa bits for the fraction, which is
// all the integer path below assumes; the figures' values are far smaller. Larger values go
// to the standard library.
constexpr double kExactLimit = 70368744177664.0;  // 2^46

// Appends `value` in the "0.00" pattern: at least one digit before the separator, exactly
// two after it, no grouping, rounded as printf's "%.2f" rounds (the exact binary value to
// the nearest, a half to even). The figures are made after every block of a transfer, so
// the common case is done in integers: the value is m / 2^s exactly, with m below 2^53, so
// m * 100 fits 64 bits and the remainder tells the rounding without error.
void AppendTwoDecimals(std::string& out, double value, char decimalPoint) {
  char text[400];  // room for the largest double in fixed notation
  char* end = text;
  if (value >= 0 && value < kExactLimit) {
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;  // value = mantissa / 2^shift
    std::uint64_t hundredths = 0;
    if (shift < 61) {
      const std::uint64_t scaled = mantissa * 100;
      hundredths = scaled >> shift;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
    }  // else: below 2^-8, which rounds to 0.00
    end = std::to_chars(text, text + sizeof text, hundredths / 100).ptr;
    const auto cents = static_cast<char>(hundredths % 100);
    *end++ = decimalPoint;
    *end++ = static_cast<char>('0' + cents / 10);
    *end++ = static_cast<char>('0' + cents % 10);
  } else {
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (written.ec == std::errc()) end = written.ptr;
    for (char* c = text; c != end; ++c)
      if (*c == '.') *c = decimalPoint;
  }
  out.append(text, end);
}

// The shortest form: no trailing zeros after the separator, no separator for a whole number.
void AppendShortest(std::string& out, double value, char decimalPoint) {
  const std::size_t start = out.size();
  AppendTwoDecimals(out, value, decimalPoint);
  if (out.find(decimalPoint, start) == std::string::npos) return;
  while (out.back() == '0') out.pop_back();
  if (out.back() == decimalPoint) out.pop_back();
}

void AppendNumber(std::string& out, std::int32_t value) {
  char text[16];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

double Percentage(double done, double total) {
  return std::nearbyint(done * 100 / total * 100) / 100;
}

void FormatProgress(double done, double total, std::int32_t speed, char decimalPoint,
                    modInternetFile::TransferDisplay& display) {
  const double percentage = Percentage(done, total);
  // The unit follows what has been received so far, not the total.
  display.Total.clear();
  AppendTwoDecimals(display.Total, done > 1024 ? total / 1024 / 1024 : total / 1024, decimalPoint);
  display.Total += done > 1024 ? " Mb." : " Kb.";
  const double kilobytes = done / 1024;
  display.Downloaded.clear();
  AppendTwoDecimals(display.Downloaded, kilobytes > 1024 ? kilobytes / 1024 : kilobytes, decimalPoint);
  display.Downloaded += kilobytes > 1024 ? " Mb. (" : " Kb. (";
  AppendNumber(display.Downloaded, speed);
  display.Downloaded += " Kb/s)";
  display.Percent.clear();
  AppendShortest(display.Percent, percentage, decimalPoint);
  display.Percent += '%';
  display.Status.assign("Downloading MP3... (");
  display.Status += display.Percent;
  display.Status += " completed)";
  display.Share = percentage;
}

modInternetFile::TransferDisplay FormatProgress(double done, double total, std::int32_t speed,
                                                char decimalPoint) {
  modInternetFile::TransferDisplay display;
  FormatProgress(done, total, speed, decimalPoint, display);
  return display;
}

void SampleSpeed(TransferState& state) {
  const auto received = static_cast<std::int64_t>(state.dblDone);
  if (state.lngBefore != 0) {
    state.lngBefore = state.lngNow;
    state.lngNow = received;
  } else {
    state.lngBefore = received;
    state.lngNow = received;
  }
  const std::int64_t delta = state.lngNow - state.lngBefore;
  if (delta <= 0) {
    state.lngSpeed = 0;
    return;
  }
  const double speed = std::nearbyint(static_cast<double>(delta) / 1024);
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  state.lngSpeed = static_cast<std::int32_t>(speed > kMax ? kMax : speed);
}

}  // namespace modMain
