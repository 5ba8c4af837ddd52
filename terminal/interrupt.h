#pragma once
// Ctrl-C, and the requests to end that come without a key: SIGTERM (kill, a service
// manager, a shutdown) and SIGHUP (the terminal closed). The first asks the running song to
// end (what arrived stays in its part, untagged, to be continued) and no further song to
// start; the second, of any of them, ends the program at once with exit status 1: what was
// written stays where it was (a part, or a saved song whose tag write, atomic, left it as it
// was).
namespace modTerminal {

class InterruptWatch {
 public:
  // Catches SIGINT, SIGTERM and SIGHUP while it lives; one that the program was started
  // with ignored (nohup, a background command) stays ignored. `terminal`: standard output is
  // a terminal, on which the program ending at once leaves the cursor on a line of its own.
  explicit InterruptWatch(bool terminal);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Ctrl-C has been pressed, or the program asked to end.
  bool Interrupted() const;
};

}  // namespace modTerminal
