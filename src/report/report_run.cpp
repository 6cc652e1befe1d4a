#include "report/report_run.hpp"

#include <memory>
#include <sstream>

#include "report/convergence.hpp"
#include "report/genome_layout.hpp"
#include "report/locus_table.hpp"
#include "report/qvalue.hpp"
#include "report/report_figure.hpp"
#include "report/report_options.hpp"
#include "report/report_tables.hpp"
#include "report/result_files.hpp"
#include "version.hpp"

namespace tarnwick {

namespace {

constexpr const char* program = "tarnwick-report";

int fail(std::ostream& err, const std::string& message) {
    err << program << ": " << message << '\n';
    err.flush();
    return 1;
}

}  // namespace

int report_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    ReportSettings settings;
    switch (parse_report_options(argc, argv, settings, err)) {
    case ReportParse::help:
        out << report_usage();
        out.flush();
        if (!out) return fail(err, "cannot write the usage text to the standard output");
        return 0;
    case ReportParse::version:
        out << version_line(program);
        out.flush();
        return out ? 0 : fail(err, "cannot write the version to the standard output");
    case ReportParse::usage_error:
        err << "\n" << report_usage();
        return 1;
    case ReportParse::run:
        break;
    }

    const std::string trace_file = settings.prefix + ".sel";
    const std::string fst_file = settings.prefix + "_fst.txt";
    std::string error;
    if (!check_run_finished(fst_file, error)) return fail(err, error);
    Trace trace;
    if (!read_trace(trace_file, trace, error)) return fail(err, error);
    if (trace.samples() == 0) {
        return fail(err, trace_file + ": the run kept no sample (the trace holds its header only); there is "
                                      "nothing to report");
    }
    std::vector<LocusResult> rows;
    if (!read_locus_results(fst_file, rows, error)) {
        if (trace.alpha_loci.empty()) {
            error += "; " + trace_file + " has no locus columns: a run with -fstat writes no per-locus results";
        }
        return fail(err, error);
    }
    if (!match_results_to_trace(fst_file, trace_file, trace, rows, error)) return fail(err, error);

    std::unique_ptr<LocusTable> table;
    if (!settings.names_file.empty()) {
        table = std::make_unique<LocusTable>();
        if (!read_locus_table(settings.names_file, *table, error)) return fail(err, error);
        if (!table_covers_results(settings.names_file, *table, rows, error)) return fail(err, error);
    }

    const std::vector<LocusCall> calls = call_outliers(rows, settings.fdr);
    std::vector<ColumnSummary> columns;
    for (std::size_t c = 0; c < trace.names.size(); ++c) columns.push_back(summarise_column(trace.names[c], trace.columns[c]));
    const GenomeLayout layout = genome_layout(rows, table.get());

    const std::string report_file = settings.output_prefix + "_report.tsv";
    const std::string convergence_file = settings.output_prefix + "_convergence.tsv";
    const std::string figure_file = settings.output_prefix + "_report.svg";
    std::ostringstream report, convergence;
    write_report_table(report, rows, calls, table.get());
    write_convergence_table(convergence, columns);
    const std::string figure = report_figure(FigureData{rows, calls, layout, trace, table.get(), settings.fdr});
    if (!write_text_file(report_file, report.str(), error) ||
        !write_text_file(convergence_file, convergence.str(), error) ||
        !write_text_file(figure_file, figure, error)) {
        return fail(err, error);
    }

    write_console_summary(out, settings.prefix, trace, columns, rows, calls, table.get(), settings.fdr, report_file);
    out << "\nWrote " << report_file << ", " << convergence_file << " and " << figure_file << '\n';
    out.flush();
    if (!out) return fail(err, "cannot write the summary to the standard output");
    return 0;
}

}  // namespace tarnwick
