// The command line of tarnwick-report: one run prefix and a few options,
// each value after the option or after '='.
#include "report/report_options.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "io/run_files.hpp"
#include "numbers/strict_number.hpp"

namespace tarnwick {

namespace {

// The options listed here have to match the names that parse_report_options compares against, so a
// new option needs an entry in both places. The parser also takes -help and -version with a single
// dash, which this text leaves out.
const char usage_text[] =
    "Usage: tarnwick-report [options] PREFIX\n"
    "       tarnwick-report [options] MERGED.tsv\n"
    "       tarnwick-report [options] PREFIX1 PREFIX2 ...\n"
    "\n"
    "Reads the results of a tarnwick run, PREFIX_fst.txt and PREFIX.sel, and\n"
    "writes\n"
    "  PREFIX_report.tsv       one row per locus: prob, log10(PO), q-value,\n"
    "                          alpha, fst and the outlier call\n"
    "  PREFIX_convergence.tsv  mean, sd, 95% interval, effective sample size\n"
    "                          and Geweke z of logL and of every Fis and Fst\n"
    "  PREFIX_report.svg       log10(PO) against Fst, log10(PO) along the\n"
    "                          genome, and the traces of logL and Fst\n"
    "and prints the convergence summary and the outliers.\n"
    "\n"
    "PREFIX is the output prefix of the run, with its folder when the run\n"
    "used -od (for example results/codominant); the name of PREFIX.sel or\n"
    "PREFIX_fst.txt is taken to mean its prefix.\n"
    "\n"
    "MERGED.tsv is the table of 'tarnwick-vcf merge' over the runs of a\n"
    "chunked conversion: the report gives the q-values and calls over all\n"
    "its loci, and the figure by CHROM and POS (no trace, no convergence\n"
    "table; the default OUT is the table's name without .tsv).\n"
    "\n"
    "Several prefixes are runs of the same input and settings with other\n"
    "seeds, compared as chains: OUT_rhat.tsv gives per column of the trace\n"
    "the rank-normalised split R-hat and the bulk and tail effective sample\n"
    "sizes, OUT_report.tsv the pooled loci with the range of prob over the\n"
    "chains and whether their calls agree (the default OUT is PREFIX1_chains);\n"
    "a warning names every R-hat above 1.01 and every locus the chains call\n"
    "differently.\n"
    "\n"
    "The q-value of a locus is the mean of (1 - prob) over all loci with a\n"
    "prob at least as high: the expected share of false discoveries in the\n"
    "list that stops at it. A locus is an outlier when its q-value is at or\n"
    "below the target; a positive mean alpha points to diversifying\n"
    "selection, a negative one to balancing selection.\n"
    "\n"
    "Options:\n"
    "      --names FILE   locus table: tab-separated, a header line, the locus\n"
    "                     number (from 1) in the first column, then any\n"
    "                     columns; they are copied into the report. Columns\n"
    "                     named chrom and pos place the loci along the genome\n"
    "      --fdr X        target false discovery rate, in (0, 1)\n"
    "                     (default 0.05)\n"
    "      --truth FILE   score the calls against the truth of a simulation\n"
    "                     (tarnwick-simulate's PREFIX_truth.tsv): recall and\n"
    "                     false discovery proportion at q 0.01, 0.05, 0.1\n"
    "                     (and --fdr), over all selected loci and for each\n"
    "                     direction, in OUT_truth.tsv; the same for every\n"
    "                     q-value in OUT_truth_curve.tsv; OUT_truth.svg\n"
    "                     draws them. A call's direction is the sign of its\n"
    "                     mean alpha. Through a locus table with an ID\n"
    "                     column the truth is matched by ID\n"
    "      --bed FILE     write the outliers at --fdr as BED (chrom, 0-based\n"
    "                     start, end = start + 1, name, score = 1000 x prob),\n"
    "                     placed by the chrom and pos columns of the locus\n"
    "                     table (--names, or the merged table's)\n"
    "  -o, --output OUT   write OUT_report.tsv, OUT_convergence.tsv and\n"
    "                     OUT_report.svg instead (default: PREFIX)\n"
    "  -h, --help         show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status 0 on success, 1 on any error.\n";

constexpr const char* program = "tarnwick-report";

// Starts an error message and hands the stream back, so that the caller appends the rest,
// including the newline.
std::ostream& fail(std::ostream& err) { return err << program << ": "; }

bool ends_with(const std::string& text, const std::string& end) {
    // The length is compared first because the subtraction is unsigned: for a text shorter than
    // the ending it would wrap to a huge position, and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

const char* report_usage() { return usage_text; }

// Removes at most one suffix, the first that matches, so results/codominant_fst.txt becomes
// results/codominant. An argument without either suffix comes back unchanged, and so does one that
// is nothing but a suffix; a non-empty argument therefore never yields an empty prefix.
std::string run_prefix_of(const std::string& argument) {
    for (const RunFile file : {RunFile::trace, RunFile::locus_results}) {
        const std::string s = run_file_suffix(file);
        if (ends_with(argument, s) && argument.size() > s.size()) return argument.substr(0, argument.size() - s.size());
    }
    return argument;
}

// Goes through the arguments once from left to right and stops at the first error or at the first
// request for help or version, whichever comes first; settings may then be partly filled. Checks
// that need the whole command line, such as a missing prefix or the range of --fdr, wait until
// after the loop, so options may stand before or after the prefixes.
ReportParse parse_report_options(int argc, const char* const* argv, ReportSettings& settings, std::ostream& err) {
    std::string fdr_text;
    bool fdr_given = false;
    bool prefix_given = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "-h" || arg == "--help" || arg == "-help") return ReportParse::help;
        if (arg == "--version" || arg == "-version") return ReportParse::version;
        // A lone dash counts as a prefix, not as an option. The empty argument is sent this way
        // too, to get a message of its own.
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            if (arg.empty()) {
                fail(err) << "the run prefix is empty\n";
                return ReportParse::usage_error;
            }
            settings.prefixes.push_back(run_prefix_of(arg));
            // Every prefix is collected in the order given, repeats included, while
            // settings.prefix stays at the first one, which later supplies the default output
            // prefix.
            if (!prefix_given) settings.prefix = settings.prefixes.back();
            prefix_given = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool has_value = false;
        // Only names with two dashes are split, and at the first equals sign: --names=a=b.tsv
        // gives the value a=b.tsv, whereas -o=out stays whole and is refused as unknown.
        if (arg.compare(0, 2, "--") == 0) {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                has_value = true;
            }
        }
        // Each option only chooses where its value goes, so the code that fetches the value is
        // shared. When an option is repeated, the last value replaces the earlier ones.
        std::string* target = nullptr;
        if (name == "--names") {
            target = &settings.names_file;
        } else if (name == "--fdr") {
            // Kept as text until the loop is over, so only the last --fdr is checked: --fdr 2
            // --fdr 0.1 is accepted as 0.1.
            target = &fdr_text;
            fdr_given = true;
        } else if (name == "--truth") {
            target = &settings.truth_file;
        } else if (name == "--bed") {
            target = &settings.bed_file;
        } else if (name == "-o" || name == "--output") {
            target = &settings.output_prefix;
        } else {
            fail(err) << "unknown option '" << arg << "'\n";
            return ReportParse::usage_error;
        }
        if (!has_value) {
            if (a + 1 >= argc) {
                fail(err) << "option " << name << " needs a value\n";
                return ReportParse::usage_error;
            }
            // The next argument is taken as the value even if it begins with a dash, so -o -h sets
            // the output prefix to -h and shows no help. Advancing a keeps the loop from reading
            // the value again as a prefix.
            value = argv[++a];
        }
        // Catches both --names= and an empty following argument. An empty output prefix after the
        // loop can therefore not come from an -o on the command line.
        if (value.empty()) {
            fail(err) << "option " << name << " needs a value\n";
            return ReportParse::usage_error;
        }
        *target = value;
    }
    if (!prefix_given) {
        fail(err) << "no run prefix given\n";
        return ReportParse::usage_error;
    }
    if (fdr_given) {
        double x = 0.0;
        // The range test is written as a negated conjunction so that NaN, for which both
        // comparisons are false, is refused as well; 0 and 1 themselves are also refused.
        if (!parse_strict_decimal(fdr_text, x) || !(x > 0.0 && x < 1.0)) {
            fail(err) << "--fdr must be a number in (0, 1), not '" << fdr_text << "'\n";
            return ReportParse::usage_error;
        }
        settings.fdr = x;
    }
    // Has to be recorded before the next line fills in the default, after which a chosen and a
    // default output prefix look the same. For run1.sel run2.sel without -o, output_given is false
    // and output_prefix becomes run1.
    settings.output_given = !settings.output_prefix.empty();
    if (!settings.output_given) settings.output_prefix = settings.prefix;
    return ReportParse::run;
}

}  // namespace tarnwick
