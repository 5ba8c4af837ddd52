#pragma once
// Where the terminal command writes. On a terminal, the running song has one progress line
// that redraws in place, at a calm rate; a song's own line (its report) replaces it on
// standard output; errors go to standard error, one line each. When standard output is not
// a terminal, only the songs' lines are written there.
#include <chrono>
#include <string>

namespace modTerminal {

// The progress line is drawn at most this often.
inline constexpr std::chrono::milliseconds kRedrawInterval{100};

// Text from the network made safe to print: control characters (C0, DEL and C1), which a
// terminal would take as commands, become "?".
std::string Printable(const std::string& text);

class Console {
 public:
  // `out` and `err`: the file descriptors of standard output and standard error. `quiet`:
  // nothing goes to `out`.
  Console(int out, int err, bool quiet);

  // Standard output is a terminal that shows progress.
  bool ShowsProgress() const { return showsProgress_; }

  // The running song's progress line, drawn when kRedrawInterval has passed since it was
  // last drawn; a text that comes sooner waits for RedrawIfDue (or is replaced by a newer).
  void Progress(const std::string& text);
  // Draws the waiting progress text once kRedrawInterval has passed.
  void RedrawIfDue();
  // Draws the waiting progress text now: one the user is to read before a pause.
  void DrawNow();
  // Takes the progress line off the screen (the song is over).
  void ClearProgress();
  // A song's line on standard output (nothing when quiet).
  void Line(const std::string& text);
  // A line on standard error.
  void Error(const std::string& text);

 private:
  std::string FitToWidth(const std::string& text) const;

  int out_;
  int err_;
  bool quiet_;
  bool showsProgress_;
  bool progressShown_ = false;
  std::string waiting_;  // the newest progress text, not drawn yet
  bool hasWaiting_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace modTerminal
