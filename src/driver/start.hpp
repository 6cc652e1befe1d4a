// The program's entry: command line, run set-up, reading the data, the chain
// and the result files. `tarnwick_main` is the body of main, kept in the
// library so that tests can run the whole program in-process.
#pragma once

#include <fstream>
#include <string>

namespace tarnwick {

// Runs the program and returns its exit status.
int tarnwick_main(int argc, char** argv);

// True when the stream opened; otherwise writes "Could not open file <name>"
// and a newline to the standard error and returns false, and the caller ends
// the run with status 1.
[[nodiscard]] bool assure(const std::ifstream& in, const std::string& name);
[[nodiscard]] bool assure(const std::ofstream& out, const std::string& name);

// Closes a result or check file and reports a stream in a failed state (a
// full disk, say) as "Could not write file <name>" on the standard error.
// Returns false in that case; the run then ends with status 1.
[[nodiscard]] bool close_checked(std::ofstream& out, const std::string& name);

}  // namespace tarnwick
