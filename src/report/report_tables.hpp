// The report's two tables and its summary on the standard output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report/convergence.hpp"
#include "report/locus_table.hpp"
#include "report/qvalue.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

// Columns added at the end of the report table, one value per row.
struct ExtraColumns {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> values;  // values[row][column]
};

// PREFIX_report.tsv: a header, then one row per locus in the order of the
// run's results: locus, the locus table's columns (when given), prob,
// log10(PO), qvalue, alpha, fst, call, then any extra columns.
void write_report_table(std::ostream& out, const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                        const LocusTable* table, const ExtraColumns* extra = nullptr);

// PREFIX_convergence.tsv: one row per trace column with its mean, sd, 95 %
// interval, effective sample size, Geweke z and status.
void write_convergence_table(std::ostream& out, const std::vector<ColumnSummary>& columns);

// The outliers, best supported first, for a reader.
void write_outlier_summary(std::ostream& out, const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                           const LocusTable* table, double fdr, const std::string& report_file);

// The convergence table with its warnings, then the outliers, for a reader.
void write_console_summary(std::ostream& out, const std::string& prefix, const Trace& trace,
                           const std::vector<ColumnSummary>& columns, const std::vector<LocusResult>& rows,
                           const std::vector<LocusCall>& calls, const LocusTable* table, double fdr,
                           const std::string& report_file);

// Writes `text` to `file`; false with a message naming the file when it
// cannot be opened, written or closed.
[[nodiscard]] bool write_text_file(const std::string& file, const std::string& text, std::string& error);

}  // namespace tarnwick
