#include "driver/output_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "io/reader_message.hpp"

namespace tarnwick {

int (*lock_call)(int, int) = ::flock;

OutputLock::~OutputLock() {
    if (fd_ >= 0) ::close(fd_);
}

OutputLock::Outcome OutputLock::take(const std::string& trace_file) {
    // O_CLOEXEC: a program started from this one does not inherit the lock.
    const int fd = ::open(trace_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Outcome::unavailable;  // the trace's own opening reports why
    if (lock_call(fd, LOCK_EX | LOCK_NB) == 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        return Outcome::locked;
    }
    const int error = errno;
    ::close(fd);
    // Any other failure (ENOLCK and EOPNOTSUPP on some network and FUSE
    // file systems, EINVAL, EBADF) means no lock is to be had there.
    return error == EWOULDBLOCK ? Outcome::in_use : Outcome::unlockable;
}

void warn_prefix_not_locked(const std::string& prefix, const std::string& trace_file) {
    write_warning("the output prefix " + prefix + " is not locked (the file system of " + trace_file +
                  " offers no lock), so another run on it would not be refused and would mix its rows into this "
                  "run's files");
}

int report_prefix_in_use(const std::string& prefix, const std::string& trace_file) {
    std::cerr << "The output prefix " << prefix << " is in use by another run (" << trace_file
              << " is locked); wait for it to end or give this run another -o or -od\n";
    return 1;
}

}  // namespace tarnwick
