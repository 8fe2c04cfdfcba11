#include "runtime/stop_signals.hpp"

#include <signal.h>

#include <csignal>

namespace tna {

namespace {

volatile std::sig_atomic_t g_noted = 0;

// The actions the signals had before install_stop_signals.
struct Saved {
  bool held = false;
  struct sigaction term {};
  struct sigaction interrupt {};
  struct sigaction hangup {};
};
Saved& saved() {
  static Saved s;
  return s;
}

// Async-signal-safe (a store; sigaction and raise): a second signal gets its
// default action, which ends the process once the handler returns.
extern "C" void note_stop_signal(int signal) {
  if (g_noted != 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    return;
  }
  g_noted = signal;
}

// Installs the handler unless the signal is ignored (a job started in the
// background or under a tool that ignores it keeps ignoring it).
void install(int signal, struct sigaction& before) {
  ::sigaction(signal, nullptr, &before);
  if (before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void install_stop_signals() {
  Saved& s = saved();
  if (s.held) stop_signals_reset();
  g_noted = 0;
  install(SIGTERM, s.term);
  install(SIGINT, s.interrupt);
  install(SIGHUP, s.hangup);
  s.held = true;
}

int stop_signal() { return g_noted; }

const char* stop_signal_name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

void stop_signals_reset() {
  Saved& s = saved();
  if (s.held) {
    ::sigaction(SIGTERM, &s.term, nullptr);
    ::sigaction(SIGINT, &s.interrupt, nullptr);
    ::sigaction(SIGHUP, &s.hangup, nullptr);
    s.held = false;
  }
  g_noted = 0;
}

}  // namespace tna
