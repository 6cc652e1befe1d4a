// The body of tarnwick-simulate's main, in the library so that tests can
// run the whole program in-process.
#pragma once

#include <ostream>

namespace tarnwick {

// Parses the command line, seeds randgen, simulates and writes the files.
// The usage text goes to `out` for --help and to `err` after a malformed
// command line. Returns the exit status: 0 on success, 1 on any error.
int simulate_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
