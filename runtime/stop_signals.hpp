// The signals that ask a run to stop: SIGTERM (kill, a batch system's end
// of the allotted time), SIGINT (Ctrl-C) and SIGHUP (the run's terminal
// closed, a remote session that dropped). Their handlers only note the
// signal; the run looks at the note at its safe points and ends there
// through its close-down (frame/run_end.hpp, stop_at_signal), so that no
// output is left half written. A second such signal, while the first is
// still pending or the run closes its outputs, ends the process at once, as
// the signal's default action does.
#pragma once

namespace tna {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP (restarting
// interrupted system calls); a signal noted before is forgotten. A signal the
// process ignores (a job started in the background, a run under nohup) stays
// ignored.
void install_stop_signals();
// The signal noted since, 0 when none.
int stop_signal();
// "SIGTERM", "SIGINT" or "SIGHUP" (else "a signal").
const char* stop_signal_name(int signal);
// Gives the signals back the actions they had before install_stop_signals
// and forgets a noted one.
void stop_signals_reset();

}  // namespace tna
