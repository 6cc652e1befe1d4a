/*
 * Formats results as tab-separated tables and as an aligned console summary, and puts finished
 * text on disk. The formatters write to any stream, so a caller can render into a string and hand
 * that to write_text_file once everything has succeeded. Those that print loci need calls to be as
 * long as rows and in the same order, since both are read with one index. write_console_summary
 * prints the convergence part and ends by calling write_outlier_summary, which also serves alone
 * for results that have no trace.
 */
#include "report/report_tables.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>

#include "report/report_figure.hpp"
#include "report/report_fields.hpp"

namespace tarnwick {

namespace {

// Shown in full on the console; the rest are in the report file.
constexpr std::size_t console_outliers = 30;

// Fixed notation with one decimal, so 812.345 prints as 812.3; an undefined size becomes NA
// instead of the platform's spelling of NaN.
std::string ess_text(double ess) {
    if (std::isnan(ess)) return "NA";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", ess);
    return buf;
}

}  // namespace

// Header and rows are built by separate code in the same order, so a column added to one must be
// added at the same place in the other.
void write_report_table(std::ostream& out, const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                        const LocusTable* table, const ExtraColumns* extra) {
    out << "locus";
    if (table != nullptr) {
        for (const std::string& c : table->columns) out << '\t' << c;
    }
    out << "\tprob\tlog10(PO)\tqvalue\talpha\tfst\tcall";
    if (extra != nullptr) {
        for (const std::string& c : extra->names) out << '\t' << c;
    }
    out << '\n';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LocusResult& r = rows[i];
        out << r.locus;
        if (table != nullptr) {
            // Precondition: the table holds every locus in rows, because the result of find is
            // dereferenced untested.
            for (const std::string& v : *table->find(r.locus)) out << '\t' << v;
        }
        out << '\t' << format_number(r.prob, 6) << '\t' << format_number(r.log10_po, 6) << '\t'
            << format_number(calls[i].q, 6) << '\t' << format_number(r.alpha, 6) << '\t' << format_number(r.fst, 6)
            << '\t' << call_text(calls[i]);
        if (extra != nullptr) {
            // Indexed by the row's position, not by its locus number, so extra needs an entry for
            // each row.
            for (const std::string& v : extra->values[i]) out << '\t' << v;
        }
        out << '\n';
    }
}

void write_convergence_table(std::ostream& out, const std::vector<ColumnSummary>& columns) {
    out << "column\tmean\tsd\tq2.5\tq97.5\tess\tgeweke_z\tstatus\n";
    for (const ColumnSummary& s : columns) {
        out << s.name << '\t' << format_number(s.mean, 8) << '\t' << format_number(s.sd, 6) << '\t'
            << format_number(s.lower, 8) << '\t' << format_number(s.upper, 8) << '\t' << ess_text(s.ess) << '\t'
            << format_number(s.geweke, 4) << '\t' << convergence_status(s) << '\n';
    }
}

void write_console_summary(std::ostream& out, const std::string& prefix, const Trace& trace,
                           const std::vector<ColumnSummary>& columns, const std::vector<LocusResult>& rows,
                           const std::vector<LocusCall>& calls, const LocusTable* table, double fdr,
                           const std::string& report_file) {
    out << "Run " << prefix << ": " << rows.size() << (rows.size() == 1 ? " locus, " : " loci, ") << trace.samples()
        << (trace.samples() == 1 ? " kept sample" : " kept samples");
    // front and back need at least one iteration, so a trace without samples prints its count and
    // no range.
    if (trace.samples() > 0) {
        out << " (iterations " << trace.iterations.front() << " to " << trace.iterations.back() << ")";
    }
    out << "\n\nConvergence\n";
    // These widths are repeated in the loop below; change both together or the columns drift
    // apart.
    out << padded("column", 8, true) << padded("mean", 14) << padded("sd", 12) << padded("2.5%", 14)
        << padded("97.5%", 14) << padded("ESS", 10) << padded("Geweke z", 10) << '\n';
    // Gathered while the rows print, so that the warnings follow the finished table instead of
    // breaking it up.
    std::vector<std::string> warnings;
    for (const ColumnSummary& s : columns) {
        out << padded(s.name, 8, true) << padded(format_number(s.mean, 7), 14) << padded(format_number(s.sd, 4), 12)
            << padded(format_number(s.lower, 7), 14) << padded(format_number(s.upper, 7), 14)
            << padded(ess_text(s.ess), 10) << padded(format_number(s.geweke, 3), 10) << '\n';
        for (std::string& w : convergence_warnings(s)) warnings.push_back(std::move(w));
    }
    if (warnings.empty()) {
        out << "No convergence warning: every effective sample size is at least " << format_number(min_ess, 6)
            << " and every |Geweke z| at most " << format_number(max_geweke, 6) << ".\n";
    }
    for (const std::string& w : warnings) out << w << '\n';
    write_outlier_summary(out, rows, calls, table, fdr, report_file);
}

void write_outlier_summary(std::ostream& out, const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                           const LocusTable* table, double fdr, const std::string& report_file) {
    // Holds row indices, so the list can be sorted while rows and calls keep their shared order.
    std::vector<std::size_t> order;
    std::size_t diversifying = 0, balancing = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!calls[i].outlier) continue;
        order.push_back(i);
        if (calls[i].direction == Direction::diversifying) ++diversifying;
        if (calls[i].direction == Direction::balancing) ++balancing;
    }
    // Smallest q-value first, and the stable sort keeps ties in the run's order: rows 0, 3 and 5
    // with q 0.02, 0.001 and 0.02 are listed as 3, 0, 5.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return calls[a].q < calls[b].q; });
    out << "\nOutliers at FDR " << format_number(fdr, 6) << ": " << order.size() << " of " << rows.size()
        << (rows.size() == 1 ? " locus" : " loci");
    double threshold = 0.0;
    // Without a threshold the count line simply ends here, and no list header is printed.
    if (!outlier_threshold(rows, calls, threshold)) {
        out << "\n";
        return;
    }
    out << " (log10(PO) >= " << format_number(threshold, 6) << "): " << diversifying << " diversifying, "
        << balancing << " balancing\n";
    out << padded("locus", 8) << padded("q-value", 12) << padded("prob", 10) << padded("log10(PO)", 11)
        << padded("alpha", 10) << padded("fst", 10) << "  ";
    if (table != nullptr) {
        std::string names;
        for (const std::string& c : table->columns) names += (names.empty() ? "" : ", ") + c;
        out << padded("call", 20, true) << "  (" << names << ")\n";
    } else {
        out << "call\n";
    }
    // With 42 outliers this prints 30 lines, and the closing line then says that 12 more are in
    // the report file.
    for (std::size_t k = 0; k < order.size() && k < console_outliers; ++k) {
        const std::size_t i = order[k];
        const LocusResult& r = rows[i];
        // The call is padded only when names follow it, so lines without a table carry no padding
        // at the end; the header makes the same distinction.
        out << padded(std::to_string(r.locus), 8) << padded(format_number(calls[i].q, 4), 12)
            << padded(format_number(r.prob, 5), 10) << padded(format_number(r.log10_po, 5), 11)
            << padded(format_number(r.alpha, 4), 10) << padded(format_number(r.fst, 4), 10) << "  "
            << (table != nullptr ? padded(call_text(calls[i]), 20, true) : std::string(call_text(calls[i])));
        if (table != nullptr) {
            const std::string label = locus_label(r.locus, table);
            const std::size_t open = label.find(" (");
            // Skips the space and keeps the bracket, since the locus number already has its own
            // column. A label without a bracketed part adds nothing.
            if (open != std::string::npos) out << "  " << label.substr(open + 1);
        }
        out << '\n';
    }
    if (order.size() > console_outliers) {
        out << "... and " << order.size() - console_outliers << " more in " << report_file << '\n';
    }
}

bool write_text_file(const std::string& file, const std::string& text, std::string& error) {
    // Binary mode keeps line ends the same on every platform, and an existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = file + ": cannot open for writing (" + std::strerror(errno) + ")";
        return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Pushes the buffered text out, so that a full disk shows in the stream state tested next.
    out.flush();
    const bool written = static_cast<bool>(out);
    // Saved before close, which can overwrite errno; the message below takes the saved value for a
    // failed write and the current one for a failed close.
    const int write_errno = errno;
    out.close();
    if (!written || !out) {
        error = file + ": write error (" + std::strerror(written ? errno : write_errno) + ")";
        return false;
    }
    return true;
}

}  // namespace tarnwick
