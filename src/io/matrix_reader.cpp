#include "io/matrix_reader.hpp"

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/check_file.hpp"
#include "io/fields.hpp"
#include "io/reader_message.hpp"
#include "io/state_allocation.hpp"

namespace tarnwick {

namespace {

using field_list = std::vector<std::string_view>;

// ---------------------------------------------------------------------------
// The matrix file: one line per individual

struct population_lines {
    int individuals = 0;  // the largest individual number given
    long lines = 0;       // the number of lines given
};

struct matrix_reading {
    matrix_reading(ChainState& state, const std::string& file_name) : s(state), file(file_name), in(file_name) {}
    ChainState& s;
    const std::string& file;
    std::ifstream in;
    long line = 0;                           // number of the line read last, from 1
    std::string text;                        // that line
    field_list fields;                       // its fields
    std::vector<population_lines> counts;    // per population, from the first pass
    std::vector<std::vector<long>> line_of;  // per population and individual: the line of its values, 0 if none
};

// Reads up to the next line that is not blank, and splits it into at most
// `limit` fields; false at the end of the file.
bool next_data_line(matrix_reading& m, std::size_t limit = static_cast<std::size_t>(-1)) {
    while (std::getline(m.in, m.text)) {
        ++m.line;
        split_fields(m.text, m.fields, limit);
        if (!m.fields.empty()) return true;
    }
    return false;
}

// The individual and population numbers that open every line.
[[nodiscard]] bool read_line_head(const matrix_reading& m, int& n, int& p) {
    const std::string place = at_line(m.file, m.line);
    return read_count(m.fields, 0, "an individual number", 1, INT_MAX, place, n) &&
           read_count(m.fields, 1, "a population number", 1, INT_MAX, place, p);
}

// First pass: J grows to the largest population number, and each
// population's count of individuals to its largest individual number.
[[nodiscard]] bool note_individual(matrix_reading& m, int n, int p) {
    if (p > m.s.J) {
        if (!guarded("Not enough memory for pop_data ", [&] { m.counts.resize(static_cast<std::size_t>(p)); }))
            return false;
        m.s.J = p;
    }
    population_lines& c = m.counts[p - 1];
    if (c.individuals < n) c.individuals = n;
    ++c.lines;
    return true;
}

// First pass: I from the values of the first line, J and the individual
// counts from the two leading numbers of every line.
int scan_matrix_sizes(matrix_reading& m) {
    ChainState& s = m.s;
    s.I = 0;
    s.J = 0;
    if (!next_data_line(m)) return report_input_fault(reader_message(at_file(m.file), "a line of data", "none"));
    int n = 0;
    int p = 0;
    if (!read_line_head(m, n, p) || !note_individual(m, n, p)) return 1;
    std::size_t k = 2;
    float value = 0.0f;
    while (k < m.fields.size() && k - 2 < static_cast<std::size_t>(INT_MAX) &&
           parse_float(m.fields[k], value) == number_status::ok)
        ++k;
    s.I = static_cast<int>(k - 2);
    if (s.I == 0)
        return report_input_fault(reader_message(at_line(m.file, m.line), "at least one locus value",
                                                 k < m.fields.size() ? shown_field(m.fields[k]) : "end of line"));
    // The values of the later lines wait for the second pass.
    while (next_data_line(m, 2))
        if (!read_line_head(m, n, p) || !note_individual(m, n, p)) return 1;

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
// max_intenstiy follows the largest raw value at each locus.
int read_matrix_values(matrix_reading& m) {
    ChainState& s = m.s;
    std::fill(s.max_intenstiy.begin(), s.max_intenstiy.end(), 0.0);
    while (next_data_line(m)) {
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
        const std::size_t values_found = m.fields.size() - 2;
        if (values_found < static_cast<std::size_t>(s.I))
            return report_input_fault(
                reader_message(place, std::to_string(s.I) + " locus values", std::to_string(values_found)));
        for (int i = 0; i < s.I; ++i) {
            const std::string_view field = m.fields[2 + static_cast<std::size_t>(i)];
            float value = 0.0f;
            const number_status status = parse_float(field, value);
            if (status != number_status::ok) {
                const std::string what = status == number_status::out_of_range ? "a number within the float range"
                                                                                  : "a number";
                return report_input_fault(
                    reader_message(place, what + " for locus " + std::to_string(i + 1), shown_field(field)));
            }
            s.pop[p - 1].locus[i].intensity[n - 1] = value;
            if (value > s.max_intenstiy[i]) s.max_intenstiy[i] = value;
        }
    }
    // Every slot must hold a value read from the file before the likelihood sees it.
    for (int j = 0; j < s.J; ++j)
        for (std::size_t n = 0; n < m.line_of[j].size(); ++n)
            if (m.line_of[j][n] == 0)
                return report_input_fault(reader_message(
                    at_file(m.file), "a line for individual " + std::to_string(n + 1) + " of population " + std::to_string(j + 1),
                    "none"));
    return 0;
}

// Band intensities are scaled by their locus maximum, in double and stored
// back as float, so that observed values lie in [0, 1]. A negative value is
// the mark of a missing observation, not an intensity, and keeps the value
// it was given. A locus without a positive value keeps its raw values, and
// SNP codes are kept as read.
void scale_intensities(ChainState& s) {
    if (s.SNP_genotypes) return;
    for (int i = 0; i < s.I; ++i) {
        const double max = s.max_intenstiy[i];
        if (!(max > 0.0)) continue;
        for (pop_data& population : s.pop)
            for (float& value : population.locus[i].intensity)
                if (value >= 0.0f) value = static_cast<float>(static_cast<double>(value) / max);
    }
}

void write_matrix_summary(const ChainState& s, std::ostream& check) {
    write_loci_count(check, s.I);
    write_population_count(check, s.J);
    for (int j = 0; j < s.J; ++j) {
        const int n = s.I > 0 ? s.pop[j].locus[0].nb_ind : 0;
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
    if (const int status = create_matrix_state(m); status != 0) return status;
    if (const int status = read_matrix_values(m); status != 0) return status;
    scale_intensities(m.s);
    m.in.close();
    return 0;
}

}  // namespace

int read_input_intensity(ChainState& s, const std::string& input_file_name, const std::string& check_file_name) {
    std::ofstream check;
    if (!open_check_file(check, check_file_name)) return 1;
    write_check_opening(check);
    matrix_reading m(s, input_file_name);
    if (!m.in) return close_check_file(check, check_file_name, report_open_failure(input_file_name));
    int status = read_matrix(m);
    if (status == 0) write_matrix_summary(s, check);
    return close_check_file(check, check_file_name, status);
}

}  // namespace tarnwick
