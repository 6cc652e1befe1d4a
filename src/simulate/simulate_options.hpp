// The command line of tarnwick-simulate.
#pragma once

#include <ostream>

#include "simulate/simulate.hpp"

namespace tarnwick {

enum class ParseOutcome {
    run,          // settings complete and checked
    help,         // -h or --help: show the usage text, exit 0
    version,      // --version or -version: show the version, exit 0
    usage_error,  // malformed command line: message written, show the usage text, exit 1
    value_error,  // a value out of range or not allowed: message written, exit 1
};

// The usage text, ending with a newline.
const char* simulate_usage();

// Parses argv (argv[0] is the program name) into `settings`. Every refusal
// writes one line "tarnwick-simulate: ..." to `err` naming the option and
// the accepted values.
[[nodiscard]] ParseOutcome parse_simulate_options(int argc, const char* const* argv,
                                                  SimulationSettings& settings, std::ostream& err);

}  // namespace tarnwick
