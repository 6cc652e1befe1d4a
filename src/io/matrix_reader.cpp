#include "io/matrix_reader.hpp"

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "io/check_file.hpp"
#include "io/field_source.hpp"
#include "io/fields.hpp"
#include "io/reader_message.hpp"
#include "io/state_allocation.hpp"

namespace tarnwick {

namespace {

using field_list = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The matrix file: one line per individual

struct population_lines {
    int individuals = 0;  // the largest individual number given
    long lines = 0;       // the number of lines given
};

struct matrix_reading {
    matrix_reading(ChainState& state, const std::string& file_name, const LociWindow& loci)
        : s(state), file(file_name), in(file_name), source(in, file_name), window(loci) {}
    ChainState& s;
    const std::string& file;
    std::ifstream in;
    field_source source;
    long line = 0;                           // number of the line being read, from 1
    field_list fields;                       // its individual and population numbers
    std::string value;                       // the locus value read last
    long data_lines = 0;                     // lines that are not blank, from the first pass
    long line_of_last_population = 0;        // the line that gave the largest population number
    std::map<int, population_lines> seen;    // first pass: the populations named so far
    std::vector<population_lines> counts;    // per population, from the first pass
    std::vector<std::vector<long>> line_of;  // per population and individual: the line of its values, 0 if none
    const LociWindow& window;
    int loci = 0;                            // the file's I (the state holds the kept loci)
    LociSpan kept;                           // the loci whose values the state keeps
};

// Moves to the next line that is not blank, past the rest of the line read
// last, and reads its two leading fields. False at the end of the file, or
// with `refused` set when a field is too long.
bool next_data_line(matrix_reading& m, bool& refused) {
    refused = false;
    if (m.line > 0) skip_line(m.source);
    while (!at_end_of_file(m.source)) {
        m.line = m.source.line;
        if (!read_fields(m.source, 2, m.fields)) {
            refused = true;
            return false;
        }
        if (!m.fields.empty()) return true;
        skip_line(m.source);
    }
    return false;
}

// The next locus value of the line; false at its end, or with `refused`.
bool next_value(matrix_reading& m, bool& refused) {
    const field_step step = next_field(m.source, m.value);
    refused = step == field_step::refused;
    return step == field_step::found;
}

// The individual and population numbers that open every line.
[[nodiscard]] bool read_line_head(const matrix_reading& m, int& n, int& p) {
    const std::string place = at_line(m.file, m.line);
    return read_count(m.fields, 0, "an individual number", 1, INT_MAX, place, n) &&
           read_count(m.fields, 1, "a population number", 1, INT_MAX, place, p);
}

// First pass: J grows to the largest population number, and each
// population's count of individuals to its largest individual number. Only
// the populations named are held, so a mistyped number costs nothing here.
[[nodiscard]] bool note_individual(matrix_reading& m, int n, int p) {
    ++m.data_lines;
    if (p > m.s.J) {
        m.s.J = p;
        m.line_of_last_population = m.line;
    }
    population_lines* c = nullptr;
    if (!guarded("Not enough memory for pop_data ", [&] { c = &m.seen[p]; })) return false;
    if (c->individuals < n) c->individuals = n;
    ++c->lines;
    return true;
}

// A locus value: a number within the float range. Anything else gives the
// message that names it at `place` with the locus and the field it stands
// in; "" when the value is sound.
std::string locus_value_fault(std::string_view field, std::size_t i, const std::string& place, float& value) {
    const number_status status = parse_float(field, value);
    if (status == number_status::ok) return "";
    const std::string what = status == number_status::out_of_range ? "a number within the float range" : "a number";
    return reader_message(place,
                          what + " for locus " + std::to_string(i + 1) + " (field " + std::to_string(i + 3) + ")",
                          shown_field(field));
}

[[nodiscard]] bool read_locus_value(std::string_view field, std::size_t i, const std::string& place, float& value) {
    const std::string fault = locus_value_fault(field, i, place, value);
    if (fault.empty()) return true;
    report_input_fault(fault);
    return false;
}

std::string values_shortage(const matrix_reading& m, const std::string& place, std::size_t found) {
    return reader_message(place, std::to_string(m.loci) + " locus values", std::to_string(found));
}

// First pass, first line: every field after the two leading numbers is a
// locus value, and must read as one like the values of every line; their
// number is I.
int scan_first_values(matrix_reading& m) {
    const std::string place = at_line(m.file, m.line);
    std::size_t found = 0;
    bool refused = false;
    for (; next_value(m, refused); ++found) {
        float value = 0.0f;
        if (!read_locus_value(m.value, found, place, value)) return 1;
    }
    if (refused) return 1;
    if (found == 0) return report_input_fault(reader_message(place, "at least one locus value", "end of line"));
    if (found > static_cast<std::size_t>(INT_MAX))
        return report_input_fault(
            reader_message(place, "at most " + std::to_string(INT_MAX) + " locus values", std::to_string(found)));
    m.s.I = static_cast<int>(found);
    m.loci = m.s.I;
    return 0;
}

// First pass, a later line: its first I values must be there and read as
// numbers (the second pass passes over any after them, as it does). A line
// short of values is refused for that before a value is named.
int scan_values(matrix_reading& m) {
    const std::string place = at_line(m.file, m.line);
    const auto I = static_cast<std::size_t>(m.s.I);
    std::string first_fault;
    std::size_t found = 0;
    bool refused = false;
    for (; found < I && next_value(m, refused); ++found) {
        float value = 0.0f;
        if (first_fault.empty() && !is_plain_decimal(m.value))
            first_fault = locus_value_fault(m.value, found, place, value);
    }
    if (refused) return 1;
    if (found < I) return report_input_fault(values_shortage(m, place, found));
    if (!first_fault.empty()) return report_input_fault(first_fault);
    return 0;
}

// Every population from 1 to J has a slot in the state, so J may not exceed
// the number of lines: a larger number is a slip, refused before it sizes
// anything. The populations named then get their counts in order.
int settle_populations(matrix_reading& m) {
    if (m.s.J > m.data_lines)
        return report_input_fault(reader_message(
            at_line(m.file, m.line_of_last_population),
            "a population number from 1 to " + std::to_string(m.data_lines) + " (the number of lines in the file)",
            std::to_string(m.s.J)));
    if (!guarded("Not enough memory for pop_data ", [&] { m.counts.resize(static_cast<std::size_t>(m.s.J)); }))
        return 1;
    for (const auto& [p, c] : m.seen) m.counts[static_cast<std::size_t>(p - 1)] = c;
    m.seen.clear();
    return 0;
}

// First pass: I from the values of the first line, J and the individual
// counts from the two leading numbers of every line. Every line is read
// whole and checked here, so that the state is made only for a file whose
// every line is sound.
int scan_matrix_sizes(matrix_reading& m) {
    ChainState& s = m.s;
    s.I = 0;
    s.J = 0;
    bool refused = false;
    if (!next_data_line(m, refused))
        return refused ? 1 : report_input_fault(reader_message(at_file(m.file), "a line of data", "none"));
    int n = 0;
    int p = 0;
    if (!read_line_head(m, n, p) || !note_individual(m, n, p)) return 1;
    if (const int status = scan_first_values(m); status != 0) return status;
    while (next_data_line(m, refused)) {
        if (!read_line_head(m, n, p) || !note_individual(m, n, p)) return 1;
        if (const int status = scan_values(m); status != 0) return status;
    }
    if (refused) return 1;
    if (const int status = settle_populations(m); status != 0) return status;

    // Fewer lines than the largest individual number leave a gap for certain;
    // refusing it here also keeps a mistyped number from sizing the arrays.
    for (int j = 0; j < s.J; ++j) {
        const population_lines& c = m.counts[j];
        if (c.lines < c.individuals)
            return report_input_fault(reader_message(
                at_file(m.file),
                "lines for individuals 1 to " + std::to_string(c.individuals) + " of population " + std::to_string(j + 1),
                std::to_string(c.lines) + " lines"));
    }
    return 0;
}

int create_matrix_state(matrix_reading& m) {
    ChainState& s = m.s;
    m.kept = m.window.every_locus() ? LociSpan{0, m.loci} : m.window.choose(m.loci);
    s.I = m.kept.end - m.kept.first;
    const int I = s.I;
    const int J = s.J;
    if (!create_locus_arrays(s) || !create_population_arrays(s)) return 1;

    const auto pop_message = [](int j) { return "Not enough memory for pop[" + std::to_string(j + 1) + "].locus "; };
    for (int j = 0; j < J; ++j)
        if (!guarded(pop_message(j), [&] { sized(s.pop[j].locus, static_cast<std::size_t>(I)); }, false)) return 1;
    if (!create_locus_population_tables(s)) return 1;
    for (int j = 0; j < J; ++j) {
        const int n = m.counts[j].individuals;
        for (int i = 0; i < I; ++i) {
            locus_data& d = s.pop[j].locus[i];
            if (!guarded([&] { return pop_message(j); }, [&] { sized(d.intensity, static_cast<std::size_t>(n)); }, false)) return 1;
            d.nb_ind = n;
        }
    }
    // The reader's own record of which individual came on which line.
    if (!guarded("Not enough memory for pop_data ", [&] { m.line_of.resize(static_cast<std::size_t>(J)); })) return 1;
    for (int j = 0; j < J; ++j)
        if (!guarded(pop_message(j), [&] { m.line_of[j].assign(static_cast<std::size_t>(m.counts[j].individuals), 0); },
                     false))
            return 1;
    return 0;
}

// Second pass: the values of each line go to its individual's slot, and
// max_intenstiy follows the largest raw value at each locus. Band
// intensities that are all 0, 1, 2 or missing are most likely SNP codes read
// without -snp: the run goes on as asked, with a warning.
int read_matrix_values(matrix_reading& m) {
    ChainState& s = m.s;
    bool codes_only = true;
    bool any_code = false;
    std::fill(s.max_intenstiy.begin(), s.max_intenstiy.end(), 0.0);
    bool refused = false;
    while (next_data_line(m, refused)) {
        const std::string place = at_line(m.file, m.line);
        int n = 0;
        int p = 0;
        if (!read_line_head(m, n, p)) return 1;
        if (p > s.J || n > m.counts[p - 1].individuals)
            return report_input_fault(
                reader_message(place, "the line read before", "a different line (the file changed while it was read)"));
        long& first = m.line_of[p - 1][n - 1];
        if (first != 0)
            return report_input_fault(reader_message(place, "a new individual number in population " + std::to_string(p),
                                                     std::to_string(n) + " (already on line " + std::to_string(first) + ")"));
        first = m.line;
        // The first pass found every value sound; these checks only guard
        // against a file changed in between. Every locus's values tell
        // whether the file looks like SNP codes; the kept ones are stored.
        for (int i = 0; i < m.loci; ++i) {
            float value = 0.0f;
            if (!next_value(m, refused))
                return refused ? 1 : report_input_fault(values_shortage(m, place, static_cast<std::size_t>(i)));
            if (!read_locus_value(m.value, static_cast<std::size_t>(i), place, value)) return 1;
            if (value >= 0.0f) {
                any_code = true;
                if (value != 0.0f && value != 1.0f && value != 2.0f) codes_only = false;
            }
            if (i < m.kept.first || i >= m.kept.end) continue;
            const int k = i - m.kept.first;
            s.pop[p - 1].locus[k].intensity[n - 1] = value;
            if (value > s.max_intenstiy[k]) s.max_intenstiy[k] = value;
        }
    }
    if (refused) return 1;
    // Every slot must hold a value read from the file before the likelihood sees it.
    for (int j = 0; j < s.J; ++j)
        for (std::size_t n = 0; n < m.line_of[j].size(); ++n)
            if (m.line_of[j][n] == 0)
                return report_input_fault(reader_message(
                    at_file(m.file), "a line for individual " + std::to_string(n + 1) + " of population " + std::to_string(j + 1),
                    "none"));
    if (s.kind != DataKind::snp && codes_only && any_code)
        write_warning("the values look like SNP genotype codes; add -snp to read them as such");
    return 0;
}

// Band intensities are scaled by their locus maximum, in double and stored
// back as float, so that observed values lie in [0, 1]. A negative value is
// the mark of a missing observation, not an intensity, and keeps the value
// it was given. A locus without a positive value keeps its raw values, and
// SNP codes are kept as read.
void scale_intensities(ChainState& s) {
    if (s.kind == DataKind::snp) return;
    for (int i = 0; i < s.I; ++i) {
        const double max = s.max_intenstiy[i];
        if (!(max > 0.0)) continue;
        for (pop_data& population : s.pop)
            for (float& value : population.locus[i].intensity)
                if (value >= 0.0f) value = static_cast<float>(static_cast<double>(value) / max);
    }
}

// The file's sizes (the state may keep some loci only).
void write_matrix_summary(const matrix_reading& m, std::ostream& check) {
    const ChainState& s = m.s;
    write_loci_count(check, m.loci);
    write_population_count(check, s.J);
    for (int j = 0; j < s.J; ++j) {
        const int n = m.loci > 0 ? m.counts[j].individuals : 0;
        check << "There are " << n << " individuals in population " << j + 1 << ".\n";
    }
    check << '\n';
    write_run_settings(s, check);
}

int read_matrix(matrix_reading& m) {
    if (const int status = scan_matrix_sizes(m); status != 0) return status;
    m.in.close();
    m.in.clear();
    m.in.open(m.file);
    if (!m.in) return report_open_failure(m.file);
    m.line = 0;
    m.source.line = 1;
    m.source.next = m.source.end = 0;
    if (const int status = create_matrix_state(m); status != 0) return status;
    if (const int status = read_matrix_values(m); status != 0) return status;
    scale_intensities(m.s);
    m.in.close();
    return 0;
}

}  // namespace

int read_input_intensity(ChainState& s, const std::string& input_file_name, const std::string& check_file_name,
                         const LociWindow& window) {
    std::ofstream check;
    if (!open_check_file(check, check_file_name)) return 1;
    write_check_opening(check);
    matrix_reading m(s, input_file_name, window);
    if (!m.in) return close_check_file(check, check_file_name, report_open_failure(input_file_name));
    int status = read_matrix(m);
    if (status == 0) write_matrix_summary(m, check);
    return close_check_file(check, check_file_name, status);
}

}  // namespace tarnwick
