/*
 * Reads a run's trace and per-locus results and checks that the two belong together. read_run
 * leads the way through: read_trace fills the trace, read_locus_results fills the rows, and
 * match_results_to_trace compares them and turns each rounded prob back into an exact share of the
 * samples. The header of the trace must be read before its rows, because it fixes how many fields
 * a row has and creates the vectors that receive the values. Each reader stops at the first fault,
 * sets error and returns false; trace and rows may then be partly filled and should not be used.
 */
#include "report/result_files.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "io/fields.hpp"
#include "io/reader_message.hpp"
#include "io/run_files.hpp"
#include "numbers/strict_number.hpp"
#include "report/report_fields.hpp"

namespace tarnwick {

namespace {

std::string count_text(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A column name of the trace header: a label followed by a number from 1.
bool numbered_name(std::string_view field, std::string_view label, long long& number) {
    // The length test comes first so that a digit position exists below; the bare label "Fst" is
    // refused here.
    if (field.size() <= label.size() || field.compare(0, label.size(), label) != 0) return false;
    const std::string_view digits = field.substr(label.size());
    // Requires a digit right after the label, so a signed form such as Fst+1 is refused whatever
    // the number parser accepts.
    if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
    return parse_strict_integer(digits, LLONG_MIN, LLONG_MAX, number) && number >= 1;
}

// Reads the next line that is not blank; false at the end of the file.
bool next_content_line(std::istream& in, std::string& line, long& line_number) {
    while (std::getline(in, line)) {
        // Blank lines are counted too, so messages give the true line in the file.
        ++line_number;
        if (!is_blank_line(line)) return true;
    }
    // A read error also ends up here, which is why callers test in.bad() after their loop.
    return false;
}

// The trace header: logL, then Fis1..FisJ (dominant and matrix kinds only),
// Fst1..FstJ and alpha<i> for each locus of the run.
bool read_trace_header(const std::string& file, const std::string& line, Trace& trace, std::string& error) {
    std::vector<std::string_view> fields;
    split_fields(line, fields);
    const std::string place = at_line(file, 1);
    if (fields.empty() || fields[0] != "logL") {
        error = reader_message(place, "the trace header \"logL ...\"",
                               fields.empty() ? std::string("an empty line") : shown_field(fields[0]));
        return false;
    }
    trace.names.push_back("logL");
    int fis = 0;
    int fst = 0;
    for (std::size_t f = 1; f < fields.size(); ++f) {
        long long number = 0;
        const std::string field(fields[f]);
        // The counters enforce the order of the groups: Fis only before the first Fst, Fst only
        // before the first alpha, alpha only after an Fst. The header "logL Fis1 Fis2 Fst1 Fst2
        // alpha1 alpha4" gives five names, two populations and alpha_loci {1, 4}.
        if (numbered_name(fields[f], "Fis", number) && fst == 0 && trace.alpha_loci.empty()) {
            // Numbers must run on from 1 without a gap: Fis1 followed by Fis3 stops with column
            // Fis2 expected.
            if (number != fis + 1) {
                error = reader_message(place, "column Fis" + std::to_string(fis + 1), shown_field(field));
                return false;
            }
            ++fis;
            trace.names.push_back(field);
        } else if (numbered_name(fields[f], "Fst", number) && trace.alpha_loci.empty()) {
            if (number != fst + 1) {
                error = reader_message(place, "column Fst" + std::to_string(fst + 1), shown_field(field));
                return false;
            }
            ++fst;
            trace.names.push_back(field);
        } else if (numbered_name(fields[f], "alpha", number) && fst > 0) {
            // Unlike the populations, loci may have gaps, but a repeat or a step back is refused.
            // The upper limit is the largest 32-bit int, which the cast below relies on.
            if (number > 2147483647LL || (!trace.alpha_loci.empty() && number <= trace.alpha_loci.back())) {
                error = reader_message(place, "locus columns alpha<i> in increasing order", shown_field(field));
                return false;
            }
            trace.alpha_loci.push_back(static_cast<int>(number));
        } else {
            // Picks the text from how far the header has come, so the message names what could
            // have stood at this place.
            const char* next = trace.alpha_loci.empty() ? (fst == 0 ? "a column Fis<j> or Fst<j>"
                                                                    : "a column Fst<j> or alpha<i>")
                                                        : "a column alpha<i>";
            error = reader_message(place, next, shown_field(field));
            return false;
        }
    }
    if (fst == 0) {
        error = reader_message(place, "at least one column Fst<j>", "none");
        return false;
    }
    // Fis columns are either absent or as many as the Fst columns.
    if (fis != 0 && fis != fst) {
        error = reader_message(place, count_text(static_cast<std::size_t>(fst), "Fis column", "Fis columns"),
                               std::to_string(fis));
        return false;
    }
    trace.populations = fst;
    trace.has_fis = fis > 0;
    // One empty vector per summary column; read_trace_row appends to columns[c] and needs them to
    // exist.
    trace.columns.assign(trace.names.size(), {});
    return true;
}

// One kept sample: the iteration number (which has no header field), the
// summary columns, then the locus effects, which are only counted.
bool read_trace_row(const std::string& file, long line_number, std::string_view line, Trace& trace,
                    std::vector<std::string_view>& head, std::string& error) {
    const std::size_t summary = trace.names.size();
    // The 1 is the iteration number. With five names and two loci a row has 1 + 5 + 2 = 8 fields.
    const std::size_t expected = 1 + summary + trace.alpha_loci.size();
    // Splitting the whole row would cost a view per locus; the locus
    // effects are counted as the line is scanned instead.
    head.clear();
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i == n) break;
        const std::size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Keeps fields 0 to summary, which are the iteration and the summary values, so column c
        // is found in head[c + 1]. The views point into the caller's line and are valid only until
        // the next line is read.
        if (count <= summary) head.push_back(line.substr(start, i - start));
        ++count;
    }
    const std::string place = at_line(file, line_number);
    // Must come before head is indexed: a short row may have left it with too few entries.
    if (count != expected) {
        error = reader_message(place,
                               std::to_string(expected) + " fields (the iteration number and " +
                                   count_text(expected - 1, "value", "values") + ")",
                               std::to_string(count));
        return false;
    }
    long long iteration = 0;
    if (!parse_strict_integer(head[0], LLONG_MIN, LLONG_MAX, iteration) || iteration < 0) {
        error = reader_message(place, "an iteration number", shown_field(head[0]));
        return false;
    }
    // Iterations must rise strictly, so a repeated number is refused as well as a smaller one.
    if (!trace.iterations.empty() && iteration <= trace.iterations.back()) {
        error = reader_message(place, "an iteration after " + std::to_string(trace.iterations.back()),
                               std::to_string(iteration));
        return false;
    }
    for (std::size_t c = 0; c < summary; ++c) {
        double x = 0.0;
        if (!parse_strict_decimal(head[c + 1], x)) {
            error = reader_message(place, "a number for " + trace.names[c], shown_field(head[c + 1]));
            return false;
        }
        trace.columns[c].push_back(x);
    }
    // Added last, after every summary value has parsed, so an accepted row adds one entry to
    // iterations and one to each column.
    trace.iterations.push_back(iteration);
    return true;
}

}  // namespace

bool read_trace(const std::string& file, Trace& trace, std::string& error) {
    // Starts afresh because the header and row readers only append names, loci and iterations.
    trace = Trace();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = cannot_open_message(file);
        return false;
    }
    std::string line;
    long line_number = 0;
    if (!std::getline(in, line)) {
        // The first read fails both on a broken read and on an empty file; the stream's bad state
        // tells them apart.
        if (in.bad()) {
            error = read_error_message(file);
        } else {
            error = file + ": the file is empty; the trace header \"logL ...\" expected";
        }
        return false;
    }
    line_number = 1;
    if (!read_trace_header(file, line, trace, error)) return false;
    std::vector<std::string_view> head;
    while (next_content_line(in, line, line_number)) {
        if (!read_trace_row(file, line_number, line, trace, head, error)) return false;
    }
    // The loop ends the same way at the end of the file and on a read error. Without this test a
    // file read halfway would pass for a shorter run.
    if (in.bad()) {
        error = read_error_message(file);
        return false;
    }
    return true;
}

bool check_run_finished(const std::string& fst_file, std::string& error) {
    std::ifstream in(fst_file, std::ios::binary);
    // Only a file that opens and has no first byte counts as unfinished. One that cannot be opened
    // returns true, leaving that error to the reader; one holding just a newline is not empty
    // either.
    if (!in || in.peek() != std::char_traits<char>::eof()) return true;
    error = fst_file + ": the file is empty: its run did not finish (interrupted, or still going), so there are no "
                       "per-locus results to report";
    return false;
}

bool read_locus_results(const std::string& file, std::vector<LocusResult>& rows, std::string& error) {
    rows.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = cannot_open_message(file);
        return false;
    }
    std::string line;
    long line_number = 0;
    std::vector<std::string_view> fields;
    if (!std::getline(in, line)) {
        if (in.bad()) {
            error = read_error_message(file);
        } else {
            // The check opens the file again and sets its own message. The plain text is used only
            // if the file no longer looks empty by then.
            if (check_run_finished(file, error)) error = file + ": the file is empty";
        }
        return false;
    }
    line_number = 1;
    split_fields(line, fields);
    // The header has four names but a row has five fields, since the leading locus number has no
    // header of its own.
    if (fields.size() != 4 || fields[0] != "prob" || fields[1] != "log10(PO)" || fields[2] != "alpha" ||
        fields[3] != "fst") {
        error = reader_message(at_line(file, 1), "the header \"prob  log10(PO)  alpha  fst\"",
                               quoted_excerpt(line));
        return false;
    }
    std::unordered_set<int> seen;
    const char* const column[] = {"locus number", "prob", "log10(PO)", "alpha", "fst"};
    while (next_content_line(in, line, line_number)) {
        split_fields(line, fields);
        const std::string place = at_line(file, line_number);
        if (fields.size() != 5) {
            error = reader_message(place, "5 fields (locus, prob, log10(PO), alpha, fst)",
                                   std::to_string(fields.size()));
            return false;
        }
        LocusResult r;
        // Kept so that match_results_to_trace can still name the line once the file is closed.
        r.line = line_number;
        long long locus = 0;
        if (!parse_strict_integer(fields[0], LLONG_MIN, LLONG_MAX, locus) || locus < 1 || locus > 2147483647LL) {
            error = reader_message(place, "a locus number from 1", shown_field(fields[0]));
            return false;
        }
        r.locus = static_cast<int>(locus);
        // Listed in file order, so value[c] goes with fields[c + 1] and column[c + 1]; the three
        // must be changed together.
        double* const value[] = {&r.prob, &r.log10_po, &r.alpha, &r.fst};
        for (int c = 0; c < 4; ++c) {
            if (!parse_strict_decimal(fields[c + 1], *value[c])) {
                error = reader_message(place, std::string("a number for ") + column[c + 1], shown_field(fields[c + 1]));
                return false;
            }
        }
        // Written as a negated range so that a NaN, which fails both comparisons, would be refused
        // too.
        if (!(r.prob >= 0.0 && r.prob <= 1.0)) {
            error = reader_message(place, "a prob in [0, 1]", shown_field(fields[1]));
            return false;
        }
        // insert reports false for a number already present, so duplicates are caught even when
        // they are far apart.
        if (!seen.insert(r.locus).second) {
            error = place + ": locus " + std::to_string(r.locus) + " appears twice";
            return false;
        }
        rows.push_back(r);
    }
    if (in.bad()) {
        error = read_error_message(file);
        return false;
    }
    return true;
}

bool match_results_to_trace(const std::string& fst_file, const std::string& trace_file, const Trace& trace,
                            std::vector<LocusResult>& rows, std::string& error) {
    const std::size_t n = trace.samples();
    // Besides giving a clear message, this keeps the division by the sample count below from
    // dividing by zero.
    if (n == 0) {
        error = trace_file + ": the run kept no sample (the trace holds its header only); there is nothing to report";
        return false;
    }
    // Equal lengths are needed before the loop below, which uses one index for both vectors.
    if (rows.size() != trace.alpha_loci.size()) {
        error = fst_file + " and " + trace_file + " do not come from the same run: " +
                count_text(rows.size(), "locus row", "locus rows") + " against " +
                count_text(trace.alpha_loci.size(), "locus column", "locus columns");
        return false;
    }
    // Compared position by position, so the rows must follow the order of the alpha columns and
    // not merely hold the same loci.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].locus != trace.alpha_loci[r]) {
            error = at_line(fst_file, rows[r].line) + ": locus " + std::to_string(rows[r].locus) + " where " +
                    trace_file + " has alpha" + std::to_string(trace.alpha_loci[r]) +
                    ": the files do not come from the same run";
            return false;
        }
    }
    // prob is k / n for a whole number k of samples, printed to at least 5
    // significant digits; so prob * n lies within n half-units of the fifth
    // digit of a whole number.
    const double nd = static_cast<double>(n);
    // With 3000 samples, prob 0.41133 gives a count of 1233.99 and k = 1234. The unit is 0.00001
    // and the tolerance about 0.015, so the gap of 0.01 passes, and prob becomes 1234 / 3000 with
    // carried 1234. Against 2000 samples the count is 822.66, which is 0.34 away from 823 with a
    // tolerance of about 0.01, and the files are refused.
    for (LocusResult& r : rows) {
        const double count = r.prob * nd;
        const double k = std::nearbyint(count);
        // The base value absorbs floating-point error. It stands alone for prob 0, which has no
        // logarithm and needs no allowance for rounded digits.
        double tolerance = 1e-9;
        if (r.prob > 0.0) {
            const double unit = std::pow(10.0, std::floor(std::log10(r.prob)) - 4.0);
            tolerance += 0.5 * unit * nd * (1.0 + 1e-9);
        }
        if (std::fabs(count - k) > tolerance) {
            error = at_line(fst_file, r.line) + ": prob " + format_number(r.prob, 6) + " of locus " +
                    std::to_string(r.locus) + " is not a share of the " + std::to_string(n) + " samples kept in " +
                    trace_file + ": the files do not come from the same run";
            return false;
        }
        // Replaces the printed value, so later steps work with the exact share instead of its
        // rounded digits.
        r.prob = k / nd;
        r.carried = static_cast<long long>(k);
    }
    return true;
}

bool read_run(const std::string& prefix, Trace& trace, std::vector<LocusResult>& rows, std::string& error) {
    const std::string trace_file = run_file_name(prefix, RunFile::trace);
    const std::string fst_file = run_file_name(prefix, RunFile::locus_results);
    if (!read_trace(trace_file, trace, error)) return false;
    // Tested before the results file is opened, so a run without samples is reported as such and
    // not through some fault in the other file.
    if (trace.samples() == 0) {
        error = trace_file + ": the run kept no sample (the trace holds its header only); there is nothing to report";
        return false;
    }
    if (!read_locus_results(fst_file, rows, error)) {
        // Adds a likely cause after the reader's own message: a trace with no alpha columns comes
        // from a run that had no per-locus results to write.
        if (trace.alpha_loci.empty()) {
            error += "; " + trace_file + " has no locus columns: a run with -fstat writes no per-locus results";
        }
        return false;
    }
    return match_results_to_trace(fst_file, trace_file, trace, rows, error);
}

}  // namespace tarnwick
