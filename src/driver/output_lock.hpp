// One run per output prefix: a run holds an advisory lock (flock) on its
// trace file from before it writes anything until it ends. The system drops
// the lock with the process, however it ends, so a killed run leaves no
// stale lock behind.
#pragma once

#include <string>

namespace tarnwick {

class OutputLock {
public:
    OutputLock() = default;
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    enum class Outcome {
        locked,       // this run holds the lock
        in_use,       // another run holds it
        unavailable,  // the file cannot be opened: the trace's own opening reports why
        unlockable,   // the file system offers no lock (ENOLCK, EOPNOTSUPP, ...): the run goes on unlocked
    };

    // Opens (creating it if need be, never truncating) and locks `trace_file`.
    Outcome take(const std::string& trace_file);

private:
    int fd_ = -1;
};

// "The output prefix <prefix> is in use by another run ..." on the standard
// error; returns 1.
int report_prefix_in_use(const std::string& prefix, const std::string& trace_file);

// The warning of a run that goes on without the lock: a second run on the
// prefix would not be refused.
void warn_prefix_not_locked(const std::string& prefix, const std::string& trace_file);

// For tests: the call that takes the lock, ::flock unless a test puts a
// stand-in for a file system without locks.
extern int (*lock_call)(int fd, int operation);

}  // namespace tarnwick
