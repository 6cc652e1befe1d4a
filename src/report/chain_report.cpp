/*
 * Treats several runs as chains of one model, measures how well they agree and reports on them
 * pooled. Runs are loaded one at a time, and each is refused if it repeats an earlier one or does
 * not match the first. Convergence is then judged per trace column, and outliers are called both
 * per chain and on the pooled rows. The report, diagnostics and figure are composed in memory
 * before the first of them is written, and the printed summary comes last. Disagreement between
 * chains gives warnings, not a failure.
 */
#include "report/chain_report.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "io/run_files.hpp"
#include "report/chains.hpp"
#include "report/genome_layout.hpp"
#include "report/locus_table.hpp"
#include "report/qvalue.hpp"
#include "report/report_extras.hpp"
#include "report/report_fields.hpp"
#include "report/report_figure.hpp"
#include "report/report_tables.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

namespace {

// One loaded run. Code below matches rows between runs by position, not by locus number, so
// rows[i] has to be the same locus in each run.
struct Run {
    std::string prefix;
    Trace trace;
    std::vector<LocusResult> rows;
};

// An unreadable file and an empty one both give an empty text; only found tells them apart. Binary
// mode leaves line endings as they are, so a later comparison is byte for byte.
std::string read_whole(const std::string& file, bool& found) {
    std::ifstream in(file, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream text;
    if (found) text << in.rdbuf();
    return text.str();
}

// The first line at which two texts differ, counted from 1.
long first_different_line(const std::string& a, const std::string& b) {
    long line = 1;
    // The scan ends with the shorter text. If one text is the beginning of the other, the result
    // is the line where the shorter one stops: "a\n" against "a\nb" gives 2.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return line;
        if (a[i] == '\n') ++line;
    }
    return line;
}

// Chains of one model on one data set: the same columns, loci and kept
// iterations, and, where both runs left it, the same record of settings
// and input (PREFIX_Verif.txt, which a run writes before it starts).
bool same_input_and_settings(const Run& first, const Run& other, std::string& error) {
    const std::string why = ": the runs are not of the same input and settings";
    // Equal column lists are what allow the code further down to use one column index for all the
    // runs.
    if (other.trace.names != first.trace.names || other.trace.alpha_loci != first.trace.alpha_loci) {
        error = run_file_name(other.prefix, RunFile::trace) + " has other columns than " +
                run_file_name(first.prefix, RunFile::trace) + " (" +
                std::to_string(other.trace.names.size()) + " summary and " +
                std::to_string(other.trace.alpha_loci.size()) + " locus columns against " +
                std::to_string(first.trace.names.size()) + " and " + std::to_string(first.trace.alpha_loci.size()) +
                ")" + why;
        return false;
    }
    // The whole list of iteration numbers is compared, not just its length, so runs with equally
    // many samples but another burn-in or thinning are refused too.
    if (other.trace.iterations != first.trace.iterations) {
        error = run_file_name(other.prefix, RunFile::trace) + " keeps other iterations than " +
                run_file_name(first.prefix, RunFile::trace) + " (" +
                std::to_string(other.trace.samples()) + " samples from " +
                std::to_string(other.trace.iterations.front()) + " against " + std::to_string(first.trace.samples()) +
                " from " + std::to_string(first.trace.iterations.front()) + ")" + why;
        return false;
    }
    bool first_found = false, other_found = false;
    const std::string a = read_whole(run_file_name(first.prefix, RunFile::check), first_found);
    const std::string b = read_whole(run_file_name(other.prefix, RunFile::check), other_found);
    if (first_found && other_found && a != b) {
        error = run_file_name(other.prefix, RunFile::check) + " differs from " +
                run_file_name(first.prefix, RunFile::check) + " at line " +
                std::to_string(first_different_line(a, b)) + why;
        return false;
    }
    return true;
}

// A NaN diagnostic is printed as NA; the status column of the diagnostics file calls a column with
// a NaN R-hat "constant".
std::string rhat_text(double x) { return std::isnan(x) ? "NA" : format_number(x, 4); }
// A whole number of samples, rounded to the nearest.
std::string ess_text(double x) { return std::isnan(x) ? "NA" : format_number(std::round(x), 10); }

// The chains pooled: each locus's prob is the share of all kept samples,
// counted (the runs keep equally many), so that loci with the same count
// get the same prob to the bit and share a q-value; alpha and fst are the
// means of the runs' means, log10(PO) from the pooled prob as a run writes
// it.
std::vector<LocusResult> pooled_rows(const std::vector<Run>& runs) {
    // Copying the first run's rows supplies the locus numbers and whatever else the loop does not
    // reassign.
    std::vector<LocusResult> pooled = runs.front().rows;
    const double m = static_cast<double>(runs.size());
    long long samples = 0;
    for (const Run& r : runs) samples += static_cast<long long>(r.trace.samples());
    for (std::size_t i = 0; i < pooled.size(); ++i) {
        double alpha = 0.0, fst = 0.0;
        long long carried = 0;
        for (const Run& r : runs) {
            carried += r.rows[i].carried;
            alpha += r.rows[i].alpha;
            fst += r.rows[i].fst;
        }
        LocusResult& p = pooled[i];
        p.carried = carried;
        // With two runs of 1000 samples that carry a locus 900 and 950 times, this is 1850 / 2000
        // = 0.925.
        p.prob = static_cast<double>(carried) / static_cast<double>(samples);
        p.alpha = alpha / m;
        p.fst = fst / m;
        // At prob 1 the odds would divide by zero and at prob 0 the logarithm would be taken of 0,
        // so both ends get fixed values. A prob of 0.925 gives log10(0.925 / 0.075), about 1.09.
        p.log10_po = p.prob >= 1.0 ? 1000.0 : p.prob <= 0.0 ? -1000.0 : std::log10(p.prob / (1.0 - p.prob));
    }
    return pooled;
}

// A run given twice (by the same prefix, or by two paths to one trace)
// would pass as two chains that agree perfectly: refused, naming it.
bool given_before(const std::vector<Run>& runs, const std::string& prefix, std::string& error) {
    const std::string trace = run_file_name(prefix, RunFile::trace);
    for (const Run& earlier : runs) {
        std::error_code failed;
        // Equal prefixes are settled without touching the disk. With an error code passed,
        // equivalent() returns false instead of throwing when a file cannot be examined, so a
        // missing trace does not count as a repeat and is left to read_run.
        if (earlier.prefix != prefix && !std::filesystem::equivalent(run_file_name(earlier.prefix, RunFile::trace), trace, failed)) continue;
        error = earlier.prefix == prefix
                    ? "the run " + prefix + " is given twice"
                    : prefix + " and " + earlier.prefix + " are the same run (one trace file, " + trace + ")";
        error += ": several prefixes are compared as chains, so each must be a run of its own";
        return true;
    }
    return false;
}

struct ColumnCheck {
    std::string name;
    ChainDiagnostics d;
};

}  // namespace

// Needs at least one prefix, because the first run is the yardstick for the others and supplies
// the loci and iterations reported. Returns 0 even when there are warnings; failures return what
// report_failure gives.
int chains_report(const ReportSettings& settings, std::ostream& out, std::ostream& err) {
    std::string error;
    std::vector<Run> runs;
    for (const std::string& prefix : settings.prefixes) {
        Run run;
        run.prefix = prefix;
        // Tested before reading, so a repeated run is refused without loading its files again.
        if (given_before(runs, prefix, error)) return report_failure(err, error);
        if (!read_run(prefix, run.trace, run.rows, error)) return report_failure(err, error);
        if (!runs.empty() && !same_input_and_settings(runs.front(), run, error)) return report_failure(err, error);
        runs.push_back(std::move(run));
    }
    // Stays null without a names file, and the calls below are handed that null pointer as the
    // sign that there is no table.
    std::unique_ptr<LocusTable> table;
    if (!settings.names_file.empty()) {
        table = std::make_unique<LocusTable>();
        if (!read_locus_table(settings.names_file, *table, error)) return report_failure(err, error);
        if (!table_covers_results(settings.names_file, *table, runs.front().rows, error)) return report_failure(err, error);
    }
    const std::size_t M = runs.size();
    // Taken only once runs has stopped growing: a later push_back could move the elements and
    // leave this reference dangling.
    const Trace& first = runs.front().trace;

    std::vector<ColumnCheck> columns;
    for (std::size_t c = 0; c < first.names.size(); ++c) {
        Chains chains;
        // One entry per run, in the order the prefixes were given, all for the same column c.
        for (const Run& r : runs) chains.push_back(r.trace.columns[c]);
        columns.push_back({first.names[c], diagnose_chains(chains)});
    }

    // Per locus: each chain's call, the pooled call, the spread of prob.
    std::vector<std::vector<LocusCall>> chain_calls;
    // Indexed as chain_calls[m][i], the call of run m on row i.
    for (const Run& r : runs) chain_calls.push_back(call_outliers(r.rows, settings.fdr));
    const std::vector<LocusResult> pooled = pooled_rows(runs);
    // The pooled call is made afresh from the pooled prob, not by a vote of the chains, so it can
    // differ from the call of a single chain.
    const std::vector<LocusCall> calls = call_outliers(pooled, settings.fdr);
    ExtraColumns extra;
    extra.names = {"prob_min", "prob_max", "chains_agree"};
    std::vector<std::string> warnings;
    for (const ColumnCheck& c : columns) {
        // Comparisons with NaN are false, so a column whose R-hat is NaN raises no warning here.
        if (c.d.rhat > max_rhat) {
            warnings.push_back("warning: R-hat of " + c.name + " is " + rhat_text(c.d.rhat) + ", above " +
                               format_number(max_rhat, 4) +
                               ": the chains disagree (a chain may be stuck in one mode); run them longer (-burn, -n) "
                               "and compare again");
        }
        // The threshold grows with the number of runs: four chains need 400 for the bulk and 400
        // for the tail.
        const double enough = 100.0 * static_cast<double>(M);
        if (c.d.ess_bulk < enough || c.d.ess_tail < enough) {
            warnings.push_back("warning: bulk or tail ESS of " + c.name + " below " + format_number(enough, 10) +
                               " (100 per chain): keep more samples (-n) or thin more (-thin)");
        }
    }
    for (std::size_t i = 0; i < pooled.size(); ++i) {
        // The starting values are the opposite ends of the range of a probability, so the first
        // run replaces both.
        double lo = 1.0, hi = 0.0;
        bool agree = true;
        for (std::size_t m = 0; m < M; ++m) {
            lo = std::min(lo, runs[m].rows[i].prob);
            hi = std::max(hi, runs[m].rows[i].prob);
            // Calls are compared by their printed text, and comparing each with run 1 is enough,
            // since equality with one chain means equality among all.
            agree = agree && std::string(call_text(chain_calls[m][i])) == call_text(chain_calls[0][i]);
        }
        // One row per pooled locus, in the order of pooled, with its values in the order of
        // extra.names.
        extra.values.push_back({format_number(lo, 6), format_number(hi, 6), agree ? "yes" : "no"});
        if (!agree) {
            std::string each;
            for (std::size_t m = 0; m < M; ++m)
                each += (m > 0 ? ", " : "") + std::string("run ") + std::to_string(m + 1) + " " +
                        call_text(chain_calls[m][i]);
            warnings.push_back("warning: the chains disagree on the call of " + locus_label(pooled[i].locus, table.get()) +
                               " (" + each + "); prob from " + format_number(lo, 5) + " to " + format_number(hi, 5));
        }
    }
    for (std::size_t m = 1; m < M; ++m) {
        // given_before catches one trace file given twice; this catches separate files with
        // identical values in every column, such as a copy or a rerun with the same seed. It only
        // warns, and the report is still made.
        if (runs[m].trace.columns == first.columns) {
            warnings.push_back("warning: run " + std::to_string(m + 1) + " (" + runs[m].prefix +
                               ") is the same chain as run 1: the same seed gives the same draws, and the comparison "
                               "says nothing");
        }
    }

    const std::string output_prefix = settings.output_given ? settings.output_prefix : settings.prefix + "_chains";
    ExtraOutputs requested;
    // Done ahead of the writes below, so a refusal here ends the call before the report,
    // diagnostics or figure file is touched.
    if (!prepare_extra_outputs(settings, output_prefix, pooled, calls, table.get(), settings.names_file, requested,
                               error)) {
        return report_failure(err, error);
    }
    const std::string report_file = output_prefix + "_report.tsv";
    const std::string chains_file = output_prefix + "_rhat.tsv";
    const std::string figure_file = output_prefix + "_report.svg";
    std::ostringstream report, diagnostics;
    write_report_table(report, pooled, calls, table.get(), &extra);
    diagnostics << "column\trhat\tess_bulk\tess_tail\tstatus\n";
    for (const ColumnCheck& c : columns) {
        // The status reflects R-hat alone: a column short of effective samples can still read "ok"
        // here, and its shortfall appears among the printed warnings.
        diagnostics << c.name << '\t' << rhat_text(c.d.rhat) << '\t' << ess_text(c.d.ess_bulk) << '\t'
                    << ess_text(c.d.ess_tail) << '\t'
                    << (std::isnan(c.d.rhat) ? "constant" : c.d.rhat > max_rhat ? "rhat" : "ok") << '\n';
    }
    const GenomeLayout layout = genome_layout(pooled, table.get());
    // Panel C: logL and the other column whose chains agree least.
    std::vector<const Trace*> traces;
    // These pointers refer into runs, which therefore must stay unchanged until the figure has
    // been drawn.
    for (const Run& r : runs) traces.push_back(&r.trace);
    // The search starts at column 1 because column 0 is shown anyway; a trace with a single column
    // falls back to 0. With R-hats 1.00, 1.01, 1.05 and 1.02 the choice is column 2, and a tie
    // keeps the earlier column.
    std::size_t compared = columns.size() > 1 ? 1 : 0;
    for (std::size_t c = 1; c < columns.size(); ++c)
        if (columns[c].d.rhat > columns[compared].d.rhat) compared = c;
    FigureData figure_data{pooled, calls, layout, nullptr, table.get(), settings.fdr};
    figure_data.chains = &traces;
    figure_data.compared_column = compared;
    const std::string figure = report_figure(figure_data);
    // The files are written in this order and the first failure skips the rest; files already
    // written stay in place.
    if (!write_text_file(report_file, report.str(), error) || !write_text_file(chains_file, diagnostics.str(), error) ||
        !write_text_file(figure_file, figure, error) || !write_extra_outputs(requested, error)) {
        return report_failure(err, error);
    }

    out << M << " chains of " << pooled.size() << (pooled.size() == 1 ? " locus, " : " loci, ") << first.samples()
        << (first.samples() == 1 ? " kept sample" : " kept samples") << " each (iterations "
        << first.iterations.front() << " to " << first.iterations.back() << ")\n";
    for (std::size_t m = 0; m < M; ++m) out << "  run " << m + 1 << "  " << runs[m].prefix << '\n';
    out << "\nConvergence over the chains (rank-normalised split R-hat, bulk and tail ESS)\n";
    out << padded("column", 8, true) << padded("R-hat", 9) << padded("bulk ESS", 10) << padded("tail ESS", 10) << '\n';
    for (const ColumnCheck& c : columns) {
        out << padded(c.name, 8, true) << padded(rhat_text(c.d.rhat), 9) << padded(ess_text(c.d.ess_bulk), 10)
            << padded(ess_text(c.d.ess_tail), 10) << '\n';
    }
    if (warnings.empty()) {
        out << "No warning: every R-hat is at most " << format_number(max_rhat, 4)
            << ", and the chains agree on the call of every locus.\n";
    }
    for (const std::string& w : warnings) out << w << '\n';
    out << "\nThe chains pooled:";
    write_outlier_summary(out, pooled, calls, table.get(), settings.fdr, report_file);
    out << requested.summary;
    out << "\nWrote " << report_file << ", " << chains_file << " and " << figure_file << written_too(requested) << '\n';
    // Buffered output may fail only when it is flushed, so the stream is tested after that. By
    // then the files are written, and a failure here affects the printed summary and the return
    // value alone.
    out.flush();
    if (!out) return report_failure(err, "cannot write the summary to the standard output");
    return 0;
}

}  // namespace tarnwick
