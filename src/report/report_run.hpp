// The body of tarnwick-report's main, in the library so that tests can run
// the whole program in-process.
#pragma once

#include <ostream>

namespace tarnwick {

// Reads the run's results, writes the report's three files and prints the
// summary to `out`. Errors go to `err` as one line. Returns the exit
// status: 0 on success, 1 on any error.
int report_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
