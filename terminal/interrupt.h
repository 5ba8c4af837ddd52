#pragma once
// Ctrl-C. The first asks the running song to end as Cancel ends it in the window (the part
// received is kept and tagged) and no further song to start; the second ends the program at
// once with exit status 1: what was written stays, untagged (every tag write is atomic, so
// an interrupted one leaves the file as it was).
namespace modTerminal {

class InterruptWatch {
 public:
  // Catches SIGINT while it lives. `terminal`: standard output is a terminal, on which the
  // program ending at once leaves the cursor on a line of its own.
  explicit InterruptWatch(bool terminal);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Ctrl-C has been pressed.
  bool Interrupted() const;
};

}  // namespace modTerminal
