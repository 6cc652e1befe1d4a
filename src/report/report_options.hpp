// The command line of tarnwick-report.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

struct ReportSettings {
    std::string prefix;         // the run's output prefix: PREFIX.sel, PREFIX_fst.txt
    std::vector<std::string> prefixes;  // every prefix given, `prefix` first: several chains
    std::string output_prefix;  // where the report goes; the run's prefix unless -o is given
    bool output_given = false;  // -o was given
    std::string names_file;     // locus table, empty when none
    double fdr = 0.05;          // target false discovery rate of the outlier list
    std::string truth_file;     // --truth: the simulation's truth to score the calls against
    std::string bed_file;       // --bed: where the outliers go as BED
};

enum class ReportParse {
    run,          // settings complete
    help,         // -h or --help: show the usage text, exit 0
    version,      // --version or -version: show the version, exit 0
    usage_error,  // message written; show the usage text, exit 1
};

// The usage text, ending with a newline.
const char* report_usage();

// Parses argv (argv[0] is the program name). Every refusal writes one line
// "tarnwick-report: ..." to `err`.
[[nodiscard]] ReportParse parse_report_options(int argc, const char* const* argv, ReportSettings& settings,
                                               std::ostream& err);

// The run prefix a user means: a path that names one of the run's own
// files (PREFIX.sel, PREFIX_fst.txt) stands for its prefix.
std::string run_prefix_of(const std::string& argument);

}  // namespace tarnwick
