/*
 * Checks that files open, can be written and close without a write error; a failure is named on
 * stderr and returned as false, leaving the caller to act.
 */
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "driver/start.hpp"

namespace tarnwick {

namespace {
bool report_open_failure(bool failed, const std::string& name) {
    if (failed) std::cerr << "Could not open file " << name << "\n";
    return !failed;
}
}  // namespace

bool assure(const std::ifstream& in, const std::string& name) { return report_open_failure(!in, name); }
bool assure(const std::ofstream& out, const std::string& name) { return report_open_failure(!out, name); }

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "run.txt" gives ".", "/run.txt" gives "/", "out/run.txt" gives "out".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool assure_writable(const std::string& name) {
    bool writable = false;
    if (::access(name.c_str(), F_OK) == 0) {
        // Neither created nor cut; O_NONBLOCK keeps a FIFO from waiting for a reader.
        const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        writable = fd >= 0;
        if (fd >= 0) ::close(fd);
    } else {
        // Creating a file takes write and search permission on its folder; nothing is created
        // here.
        writable = ::access(folder_of(name).c_str(), W_OK | X_OK) == 0;
    }
    return report_open_failure(!writable, name);
}

bool close_checked(std::ofstream& out, const std::string& name) {
    if (!out.is_open()) return true;
    out.flush();
    out.close();
    // Tested after close, as buffered bytes may fail only when flushed; an earlier write error
    // still shows, since neither call clears it.
    if (out.fail()) {
        std::cerr << "Could not write file " << name << "\n";
        return false;
    }
    return true;
}

}  // namespace tarnwick
