#include "terminal/interrupt.h"

#include <unistd.h>

#include <csignal>

namespace modTerminal {
namespace {

// A signal handler can only reach state of the process; one watch lives at a time.
volatile std::sig_atomic_t g_interrupts = 0;
volatile std::sig_atomic_t g_terminal = 0;

// Each signal that ends a run as Ctrl-C does, and what it did before the watch.
struct Watched {
  int signal;
  struct sigaction previous;
  bool installed;
};
Watched g_watched[] = {{SIGINT, {}, false}, {SIGTERM, {}, false}, {SIGHUP, {}, false}};

extern "C" void OnInterrupt(int) {
  if (g_interrupts > 0) {
    if (g_terminal != 0) {
      const ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1);
      (void)ignored;
    }
    ::_exit(1);
  }
  g_interrupts = 1;
}

}  // namespace

InterruptWatch::InterruptWatch(bool terminal) {
  g_interrupts = 0;
  g_terminal = terminal ? 1 : 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Calls go on after the signal: the watch is read between blocks and while the network
  // is waited for, never by a call that fails with EINTR.
  action.sa_flags = SA_RESTART;
  for (Watched& watched : g_watched) {
    ::sigaction(watched.signal, nullptr, &watched.previous);
    // A command started in the background of a shell without job control finds Ctrl-C
    // ignored, meant for the shell in front, and one started by nohup finds SIGHUP ignored
    // so that it outlives its terminal; so they stay.
    watched.installed = watched.previous.sa_handler != SIG_IGN;
    if (watched.installed) ::sigaction(watched.signal, &action, nullptr);
  }
}

InterruptWatch::~InterruptWatch() {
  for (Watched& watched : g_watched) {
    if (watched.installed) ::sigaction(watched.signal, &watched.previous, nullptr);
  }
}

bool InterruptWatch::Interrupted() const { return g_interrupts != 0; }

}  // namespace modTerminal
