/*
 * Writes output lines, error lines and one progress line to two descriptors. The progress line is
 * redrawn in place with a carriage return, at most once per kRedrawInterval. Line and Error erase
 * it first. All text passes through Printable.
 */
#include "terminal/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace modTerminal {
namespace {

constexpr const char* kEraseToEnd = "\033[K";
constexpr std::size_t kDefaultColumns = 80;

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried, and a partial one continues where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write to: the song itself goes on
    done += static_cast<std::size_t>(n);
  }
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A C1 control in UTF-8 (0xC2 then 0x80 to 0x9F) becomes one '?', as do C0 controls and DEL,
    // so the text cannot carry control sequences to the terminal.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      out += '?';
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += '?';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Progress is shown only when not quiet and the output is a terminal.
Console::Console(int out, int err, bool quiet)
    : out_(out), err_(err), quiet_(quiet), showsProgress_(!quiet && ::isatty(out) == 1) {}

std::string Console::FitToWidth(const std::string& text) const {
  winsize size{};
  const std::size_t columns =
      ::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kDefaultColumns;
  // One column is left free: a line that fills the last one wraps on some terminals, and a
  // wrapped line can no longer be redrawn with a carriage return.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    // Continuation bytes are not counted, so each UTF-8 character counts once. With 80 columns the
    // text is cut before its 80th character, keeping 79.
    if (++characters == columns) return text.substr(0, i);
  }
  return text;
}

void Console::Progress(const std::string& text) {
  if (!showsProgress_) return;
  waiting_ = text;
  hasWaiting_ = true;
  RedrawIfDue();
}

void Console::RedrawIfDue() {
  if (!hasWaiting_) return;
  // The first draw is immediate. Later ones wait out the interval, and the newest text stays in
  // waiting_ until a later call draws it.
  if (progressShown_ && std::chrono::steady_clock::now() - lastDraw_ < kRedrawInterval) return;
  DrawNow();
}

void Console::DrawNow() {
  if (!hasWaiting_) return;
  lastDraw_ = std::chrono::steady_clock::now();
  progressShown_ = true;
  hasWaiting_ = false;
  WriteAll(out_, "\r" + FitToWidth(Printable(waiting_)) + kEraseToEnd);
}

void Console::ClearProgress() {
  hasWaiting_ = false;
  // Erases only when a progress line is on screen; the waiting text is dropped either way.
  if (!progressShown_) return;
  progressShown_ = false;
  WriteAll(out_, std::string("\r") + kEraseToEnd);
}

void Console::Line(const std::string& text) {
  if (quiet_) return;
  ClearProgress();
  WriteAll(out_, Printable(text) + "\n");
}

// Unlike Line, errors are written even when quiet.
void Console::Error(const std::string& text) {
  ClearProgress();
  WriteAll(err_, Printable(text) + "\n");
}

}  // namespace modTerminal
