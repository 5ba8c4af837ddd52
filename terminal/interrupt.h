#pragma once
// Ctrl-C. The first asks the running song to end (what arrived stays in its part, untagged,
// to be continued) and no further song to start; the second ends the program at once with
// exit status 1: what was written stays where it was (a part, or a saved song whose tag
// write, atomic, left it as it was).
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
