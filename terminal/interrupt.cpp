#include "terminal/interrupt.h"

#include <unistd.h>

#include <csignal>

namespace modTerminal {
namespace {

// A signal handler can only reach state of the process; one watch lives at a time.
volatile std::sig_atomic_t g_interrupts = 0;
volatile std::sig_atomic_t g_terminal = 0;
struct sigaction g_previous {};
bool g_installed = false;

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
  ::sigaction(SIGINT, nullptr, &g_previous);
  // A command started in the background of a shell without job control finds Ctrl-C
  // ignored, meant for the shell in front; so it stays.
  g_installed = g_previous.sa_handler != SIG_IGN;
  if (g_installed) ::sigaction(SIGINT, &action, nullptr);
}

InterruptWatch::~InterruptWatch() {
  if (g_installed) ::sigaction(SIGINT, &g_previous, nullptr);
}

bool InterruptWatch::Interrupted() const { return g_interrupts != 0; }

}  // namespace modTerminal
