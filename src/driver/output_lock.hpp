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
        unavailable,  // the file cannot be opened or the system offers no lock: the run goes on as before
    };

    // Opens (creating it if need be, never truncating) and locks `trace_file`.
    Outcome take(const std::string& trace_file);

private:
    int fd_ = -1;
};

// "The output prefix <prefix> is in use by another run ..." on the standard
// error; returns 1.
int report_prefix_in_use(const std::string& prefix, const std::string& trace_file);

}  // namespace tarnwick
