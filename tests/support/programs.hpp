// Running programs for the tests of every folder: the words of a command
// line as argv, a program of the build started on its own or run through
// the shell, and what it left on its two console streams.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing_support {

// How a run ended, and what it wrote on its standard output and error.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// argv for a main(): pointers into `words`, which must outlive them, and the
// closing null pointer.
std::vector<char*> argv_of(std::vector<std::string>& words);

// The path of a program this build made (tarnwick, tarnwick-report, ...).
std::string built_program(const std::string& name);

// Starts `path` with `words` after it, its standard output and error going to
// the given files (an empty name keeps the test's own stream). Returns its
// process id, or -1 when it could not be started.
pid_t start_program(const std::string& path, const std::vector<std::string>& words, const std::string& out,
                    const std::string& err);

// How a process ended: killed by the signal `code`, or exited with status
// `code` (-1 when it could not be waited for).
struct ProcessEnd {
    bool killed = false;
    int code = -1;
};
ProcessEnd wait_for_end(pid_t pid);

// Runs `command` through the shell, reading nothing, its two streams caught
// in files of `dir`; the status is -1 when it did not exit by itself.
RunResult run_shell(const std::filesystem::path& dir, const std::string& command);

}  // namespace tarnwick::testing_support
