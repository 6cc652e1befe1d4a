/*
 * Runs the whole program, from the command line to the exit status. After parsing, control goes
 * one of three ways: several prefixes go to chains_report, a single merged table goes to
 * merged_report, and a single run is handled in report_main itself. Both paths held here read
 * their input, derive one call per row, prepare the extra outputs and render tables and figure in
 * memory before the first report file is written, so refused input stops the program before that
 * point. The vectors rows and calls run in parallel, with calls[i] belonging to rows[i], and
 * neither may be reordered alone. The console summary comes last, once the files it names have
 * been written.
 */
#include "report/report_run.hpp"

#include <memory>
#include <sstream>

#include "io/run_files.hpp"
#include "report/chain_report.hpp"
#include "report/convergence.hpp"
#include "report/genome_layout.hpp"
#include "report/locus_table.hpp"
#include "report/merged_table.hpp"
#include "report/qvalue.hpp"
#include "report/report_extras.hpp"
#include "report/report_fields.hpp"
#include "report/report_figure.hpp"
#include "report/report_options.hpp"
#include "report/report_tables.hpp"
#include "report/result_files.hpp"
#include "version.hpp"

namespace tarnwick {

namespace {

constexpr const char* program = "tarnwick-report";


// The files of a report; the convergence table only with a trace.
struct ReportFiles {
    std::string table, convergence, figure;
    // Only builds the names and opens nothing: prefix out/a gives out/a_report.tsv,
    // out/a_convergence.tsv and out/a_report.svg.
    explicit ReportFiles(const std::string& prefix)
        : table(prefix + "_report.tsv"), convergence(prefix + "_convergence.tsv"), figure(prefix + "_report.svg") {}
};

// The report over the merged table of a chunked conversion: the q-values
// and calls over all chunks together, the genome figure by CHROM and POS.
int merged_report(const ReportSettings& settings, std::ostream& out, std::ostream& err) {
    // The names come from the table that read_merged_table fills, so a second source of names is
    // refused rather than silently ignored.
    if (!settings.names_file.empty()) {
        return report_failure(err, "--names is not needed with the merged table " + settings.prefix +
                             ": it names its loci itself");
    }
    std::string output_prefix = settings.output_prefix;
    const std::string tsv = ".tsv";
    // With no -o, all.tsv gives all_report.tsv and not all.tsv_report.tsv. The strict size
    // comparison keeps a path that is just ".tsv" from shrinking to an empty prefix. A prefix
    // given with -o is used as typed, even when it ends in .tsv.
    if (!settings.output_given && output_prefix.size() > tsv.size() &&
        output_prefix.compare(output_prefix.size() - tsv.size(), tsv.size(), tsv) == 0) {
        output_prefix.resize(output_prefix.size() - tsv.size());
    }
    std::string error;
    std::vector<LocusResult> rows;
    LocusTable names;
    if (!read_merged_table(settings.prefix, rows, names, error)) return report_failure(err, error);
    const std::vector<LocusCall> calls = call_outliers(rows, settings.fdr);
    const GenomeLayout layout = genome_layout(rows, &names);

    ExtraOutputs extra;
    // Runs before the table and figure are rendered, so a failure here returns with neither of
    // them written.
    if (!prepare_extra_outputs(settings, output_prefix, rows, calls, &names, settings.prefix, extra, error)) {
        return report_failure(err, error);
    }

    const ReportFiles files(output_prefix);
    std::ostringstream report;
    write_report_table(report, rows, calls, &names);
    // The null pointer stands where a single run passes its trace, because a merged table has no
    // one chain behind it.
    const std::string figure = report_figure(FigureData{rows, calls, layout, nullptr, &names, settings.fdr});
    // The first failed write skips the ones after it and leaves its message in error; files
    // written before it stay on disk.
    if (!write_text_file(files.table, report.str(), error) || !write_text_file(files.figure, figure, error) ||
        !write_extra_outputs(extra, error)) {
        return report_failure(err, error);
    }
    out << "Merged table " << settings.prefix << ": " << rows.size() << (rows.size() == 1 ? " locus" : " loci")
        << " on " << layout.segments.size() << (layout.segments.size() == 1 ? " chromosome" : " chromosomes")
        << "\nEach chunk ran its own chain: check its convergence with tarnwick-report on the chunk's run.\n";
    write_outlier_summary(out, rows, calls, &names, settings.fdr, files.table);
    out << extra.summary;
    out << "\nWrote " << files.table << " and " << files.figure << written_too(extra) << '\n';
    // Flushing before the test brings out a full disk or a closed pipe now; without it the program
    // could return 0 with its summary lost.
    out.flush();
    if (!out) return report_failure(err, "cannot write the summary to the standard output");
    return 0;
}

}  // namespace

int report_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    ReportSettings settings;
    switch (parse_report_options(argc, argv, settings, err)) {
    case ReportParse::help:
        out << report_usage();
        out.flush();
        if (!out) return report_failure(err, "cannot write the usage text to the standard output");
        return 0;
    case ReportParse::version:
        out << version_line(program);
        out.flush();
        return out ? 0 : report_failure(err, "cannot write the version to the standard output");
    case ReportParse::usage_error:
        err << "\n" << report_usage();
        return 1;
    case ReportParse::run:
        break;
    }
    if (settings.prefixes.size() > 1) {
        // Every prefix is checked before the chains are handed on, so a merged table in any
        // position refuses the whole command.
        for (const std::string& p : settings.prefixes) {
            if (is_merged_table(p)) return report_failure(err, "the merged table " + p + " is reported alone, not with other runs");
        }
        return chains_report(settings, out, err);
    }
    if (is_merged_table(settings.prefix)) return merged_report(settings, out, err);

    std::string error;
    // Checked ahead of read_run because that reads the trace first, and a fault there would hide
    // the plainer message that the run did not finish. A results file that cannot be opened passes
    // this check and is left to read_run to report.
    if (!check_run_finished(run_file_name(settings.prefix, RunFile::locus_results), error)) return report_failure(err, error);
    Trace trace;
    std::vector<LocusResult> rows;
    if (!read_run(settings.prefix, trace, rows, error)) return report_failure(err, error);

    // Stays null without a names file; the table writers take a null table to mean no name
    // columns.
    std::unique_ptr<LocusTable> table;
    if (!settings.names_file.empty()) {
        table = std::make_unique<LocusTable>();
        if (!read_locus_table(settings.names_file, *table, error)) return report_failure(err, error);
        // write_report_table dereferences the lookup of each locus without testing it, so a table
        // that fails this check must not get that far.
        if (!table_covers_results(settings.names_file, *table, rows, error)) return report_failure(err, error);
    }

    const std::vector<LocusCall> calls = call_outliers(rows, settings.fdr);
    ExtraOutputs extra;
    if (!prepare_extra_outputs(settings, settings.output_prefix, rows, calls, table.get(), settings.names_file, extra,
                               error)) {
        return report_failure(err, error);
    }
    std::vector<ColumnSummary> columns;
    // Only the columns listed in trace.names are summarised; the per-locus effects are counted by
    // the trace reader but not stored.
    for (std::size_t c = 0; c < trace.names.size(); ++c) columns.push_back(summarise_column(trace.names[c], trace.columns[c]));
    const GenomeLayout layout = genome_layout(rows, table.get());

    const std::string report_file = settings.output_prefix + "_report.tsv";
    const std::string convergence_file = settings.output_prefix + "_convergence.tsv";
    const std::string figure_file = settings.output_prefix + "_report.svg";
    std::ostringstream report, convergence;
    write_report_table(report, rows, calls, table.get());
    write_convergence_table(convergence, columns);
    const std::string figure = report_figure(FigureData{rows, calls, layout, &trace, table.get(), settings.fdr});
    if (!write_text_file(report_file, report.str(), error) ||
        !write_text_file(convergence_file, convergence.str(), error) ||
        !write_text_file(figure_file, figure, error) || !write_extra_outputs(extra, error)) {
        return report_failure(err, error);
    }

    write_console_summary(out, settings.prefix, trace, columns, rows, calls, table.get(), settings.fdr, report_file);
    out << extra.summary;
    out << "\nWrote " << report_file << ", " << convergence_file << " and " << figure_file << written_too(extra) << '\n';
    out.flush();
    if (!out) return report_failure(err, "cannot write the summary to the standard output");
    return 0;
}

}  // namespace tarnwick
