#include "download/progress.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace modMain {
namespace {

// "0.00": at least one digit before the separator, exactly two after it, no grouping.
// Written by to_chars, which rounds as printf's "%.2f" does but costs a fraction of it: the
// figures are made after every block of a transfer.
std::string TwoDecimals(double value, char decimalPoint) {
  char text[400];  // room for the largest double in fixed notation
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  std::string result(text, written.ec == std::errc() ? written.ptr : text);
  if (const auto dot = result.find('.'); dot != std::string::npos) result[dot] = decimalPoint;
  return result;
}

// The shortest form: no trailing zeros after the separator, no separator for a whole number.
std::string Shortest(double value, char decimalPoint) {
  std::string text = TwoDecimals(value, decimalPoint);
  if (text.find(decimalPoint) == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == decimalPoint) text.pop_back();
  return text;
}

}  // namespace

double Percentage(double done, double total) {
  return std::nearbyint(done * 100 / total * 100) / 100;
}

Platform::TransferDisplay FormatProgress(double done, double total, std::int32_t speed,
                                         char decimalPoint) {
  Platform::TransferDisplay display;
  const double percentage = Percentage(done, total);
  const std::string speedText = std::to_string(speed) + " Kb/s)";
  // The unit follows what has been received so far, not the total.
  display.Total = done > 1024 ? TwoDecimals(total / 1024 / 1024, decimalPoint) + " Mb."
                              : TwoDecimals(total / 1024, decimalPoint) + " Kb.";
  const double kilobytes = done / 1024;
  display.Downloaded = kilobytes > 1024
                           ? TwoDecimals(kilobytes / 1024, decimalPoint) + " Mb. (" + speedText
                           : TwoDecimals(kilobytes, decimalPoint) + " Kb. (" + speedText;
  display.Percent = Shortest(percentage, decimalPoint) + "%";
  display.Status = "Downloading MP3... (" + display.Percent + " completed)";
  display.BarTwips = kBarTwips * percentage / 100;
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
