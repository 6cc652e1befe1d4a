// The body of tarnwick-vcf's main, in the library so that tests can run the
// program in-process: parses the command line, runs the conversion or the
// merge, prints the summary, and turns every failure into one line on the
// standard error and exit status 1.
#pragma once

#include <ostream>

namespace tarnwick {

int vcf_main(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
