// SIGINT and SIGTERM end a run at the end of the iteration in progress, so
// that the trace ends on a whole row, the files are closed and the run says
// it did not finish, instead of dying in the middle of a write.
#pragma once

namespace tarnwick {

// Catches SIGINT and SIGTERM for its lifetime (the handlers only note the
// signal) and puts back the handlers it found.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// The signal that asked the run to stop, 0 when none has.
int interrupting_signal();

inline bool interrupted() { return interrupting_signal() != 0; }

// Takes `signal` (not 0) as the one that asked the run to stop: a chain
// spread over processes stops all of them after the iteration in which any
// of them caught a signal, with that signal's status.
void adopt_signal(int signal);

// The exit status of a run ended by that signal: 128 + its number
// (130 for SIGINT, 143 for SIGTERM).
int interrupted_status();

}  // namespace tarnwick
