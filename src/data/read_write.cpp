#include "data/read_write.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <iomanip>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/check_file.hpp"
#include "data/fields.hpp"
#include "data/reader_message.hpp"

namespace tarnwick {

namespace {

using field_list = std::vector<std::string_view>;

// ---------------------------------------------------------------------------
// Creating the state

// Runs `create`; a shortage of memory is reported with `message` (with or
// without a newline, as that message is written) and gives false. The
// message may be a function that builds it, for creations made once a line.
template <typename Message, typename Create>
[[nodiscard]] bool guarded(const Message& message, Create&& create, bool newline = true) {
    try {
        create();
        return true;
    } catch (const std::bad_alloc&) {
        std::string text;
        if constexpr (std::is_invocable_v<const Message&>)
            text = message();
        else
            text = message;
        if (newline)
            report_input_fault(text);
        else
            report_input_fault_unterminated(text);
        return false;
    }
}

template <typename T>
void sized(std::vector<T>& v, int n) {
    v.assign(static_cast<std::size_t>(n), T{});
}

// acc_freq and e_freq: I rows of J, indexed locus first.
void sized_table(std::vector<std::vector<double>>& t, int I, int J) {
    t.assign(static_cast<std::size_t>(I), std::vector<double>(static_cast<std::size_t>(J)));
}

// ---------------------------------------------------------------------------
// Numbers on a line

// Field k of the line as an int from low to high. Anything else (no such
// field, a word, a fraction, a number out of range) is reported at `place`
// and gives false.
[[nodiscard]] bool read_count(const field_list& fields, std::size_t k, const std::string& what, int low,
                              int high, const std::string& place, int& value) {
    int v = 0;
    if (k < fields.size() && parse_int(fields[k], v) == number_status::ok && v >= low && v <= high) {
        value = v;
        return true;
    }
    const std::string expected = what + " from " + std::to_string(low) + " to " + std::to_string(high);
    report_input_fault(reader_message(place, expected, k < fields.size() ? shown_field(fields[k]) : "end of line"));
    return false;
}

// ---------------------------------------------------------------------------
// The genotype file: "[loci]", "[populations]" and "[pop]" sections

enum class section { loci, populations, pop, other, end_of_file };

constexpr std::string_view loci_header = "[loci]";
constexpr std::string_view populations_header = "[populations]";
constexpr std::string_view pop_header = "[pop]";

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Reads the text up to the next '=' (consumed) and tells which header, if
// any, ends it. Only the end of a chunk can hold a header, so only its last
// characters are kept. A last chunk without '=' is no section at all.
section read_chunk(std::istream& in, long& line) {
    std::string tail;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '=') {
            if (ends_with(tail, loci_header)) return section::loci;
            if (ends_with(tail, populations_header)) return section::populations;
            if (ends_with(tail, pop_header)) return section::pop;
            return section::other;
        }
        if (c == '\n') ++line;
        tail.push_back(static_cast<char>(c));
        if (tail.size() > populations_header.size()) tail.erase(0, 1);
    }
    return section::end_of_file;
}

struct genotype_reading {
    genotype_reading(ChainState& state, std::istream& input, std::ofstream& check_file)
        : s(state), in(input), check(check_file) {}
    ChainState& s;
    std::istream& in;
    std::ofstream& check;
    long line = 1;                 // line of the file the reading is on, from 1
    bool in_blocks = false;        // a "[pop]" header has been read
    std::vector<char> has_block;   // per population: its block has been read
    std::string text;              // the line read last
    field_list fields;             // its fields
};

// Reads the rest of the current line; false at the end of the file.
bool next_line(genotype_reading& g) {
    if (!std::getline(g.in, g.text)) {
        g.fields.clear();
        return false;
    }
    ++g.line;
    split_fields(g.text, g.fields);
    return true;
}

// A header's value is the first number on the rest of the header's line.
[[nodiscard]] bool read_header_value(genotype_reading& g, const std::string& what, int low, int high,
                                     int& value) {
    const long header_line = g.line;
    next_line(g);
    return read_count(g.fields, 0, what, low, high, at_line("", header_line), value);
}

// "[loci]" and "[populations]" fix the sizes, so they must precede the blocks.
int refuse_late_header(const genotype_reading& g, std::string_view header) {
    const std::string quoted = "\"" + std::string(header) + "\"";
    return report_input_fault(reader_message(at_line("", g.line), quoted + " before the first \"[pop]\" block",
                                             quoted + " after it"));
}

int read_loci_header(genotype_reading& g) {
    ChainState& s = g.s;
    if (g.in_blocks) return refuse_late_header(g, loci_header);
    int I = 0;
    if (!read_header_value(g, "a number of loci", 1, INT_MAX, I)) return 1;
    s.I = I;
    write_loci_count(g.check, I);
    const bool created =
        guarded("Not enough memory for alpha", [&] { sized(s.alpha, I); }) &&
        guarded("Not enough memory for alpha_included", [&] { sized(s.alpha_included, I); }) &&
        guarded("Not enough memory for discarded_loci", [&] { sized(s.discarded_loci, I); }) &&
        guarded("Not enough memory for mean_alpha", [&] { sized(s.mean_alpha, I); }) &&
        guarded("Not enough memory for var_alpha", [&] { sized(s.var_alpha, I); }) &&
        guarded("Not enough memory for post_alpha", [&] { sized(s.post_alpha, I); }) &&
        guarded("Not enough memory for nb_alpha", [&] { sized(s.nb_alpha, I); }) &&
        guarded("Not enough memory for cur_fst", [&] { sized(s.cur_fst, I); }) &&
        guarded("Not enough memory for post_fst", [&] { sized(s.post_fst, I); }) &&
        guarded("Not enough memory for freq_ancestral", [&] { sized(s.freq_ancestral, I); }) &&
        (!is_codominant(s) || guarded("Not enough memory for allele_freq ", [&] { sized(s.freq_locus, I); })) &&
        guarded("Not enough memory for acc_rte alpha or freq_ancestral ", [&] {
            sized(s.acc_alpha, I);
            sized(s.var_prop_alpha, I);
            sized(s.acc_freq_ancestral, I);
            sized(s.e_ancestral, I);
        });
    return created ? 0 : 1;
}

int read_populations_header(genotype_reading& g) {
    ChainState& s = g.s;
    if (g.in_blocks) return refuse_late_header(g, populations_header);
    int J = 0;
    if (!read_header_value(g, "a number of populations", 1, INT_MAX, J)) return 1;
    s.J = J;
    write_population_count(g.check, J);
    const bool created =
        guarded("Not enough memory for pop_data ", [&] {
            sized(s.pop, J);
            sized(g.has_block, J);
        }) &&
        guarded("Not enough memory for beta", [&] { sized(s.beta, J); }) &&
        (!is_dominant(s) || guarded("Not enough memory for f", [&] { sized(s.f, J); })) &&
        guarded("Not enough memory for acc_rte beta", [&] {
            sized(s.acc_beta, J);
            sized(s.var_prop_beta, J);
        }) &&
        (!is_dominant(s) || guarded("Not enough memory for acc_rte f", [&] {
             sized(s.acc_f, J);
             sized(s.e_f, J);
         }));
    return created ? 0 : 1;
}

// Codominant locus line: locus number, gene copies, K alleles, K counts.
int read_codominant_locus(genotype_reading& g, int j, int i) {
    ChainState& s = g.s;
    const field_list& f = g.fields;
    const std::string place = at_population_locus(j + 1, i + 1);
    int nb_genes = 0;
    int K = 0;
    if (!read_count(f, 1, "a number of gene copies", 0, INT_MAX, place, nb_genes)) return 1;
    if (!read_count(f, 2, "a number of alleles", 2, INT_MAX, place, K)) return 1;
    // Counting the fields first also bounds the array below by the line's length.
    const std::size_t counts_found = f.size() - 3;
    if (counts_found < static_cast<std::size_t>(K))
        return report_input_fault(
            reader_message(place, std::to_string(K) + " allele counts", std::to_string(counts_found)));

    locus_data& d = s.pop[j].locus[i];
    d.nb_genes = nb_genes;
    d.nb_alleles = K;
    s.freq_locus[i].nb_alleles = K;
    const auto counts_message = [&] {
        return "Not enough memory for pop[" + std::to_string(j + 1) + "locus[" + std::to_string(i + 1) +
               "].data_allele_count";
    };
    if (!guarded(counts_message, [&] { sized(d.data_allele_count, K); })) return 1;
    const auto allele_message = [&] { return "Not enough memory for freq_locus[" + std::to_string(i + 1) + "].allele"; };
    if (j == 0 && !guarded(allele_message, [&] { sized(s.freq_locus[i].allele, s.freq_locus[i].nb_alleles); }))
        return 1;

    long long total = 0;
    for (int k = 0; k < K; ++k) {
        if (!read_count(f, 3 + static_cast<std::size_t>(k), "an allele count", 0, INT_MAX, place,
                        d.data_allele_count[k]))
            return 1;
        total += d.data_allele_count[k];
    }
    // The likelihood takes nb_genes as the total of the counts.
    if (total != nb_genes)
        return report_input_fault(reader_message(
            place, std::to_string(total) + " gene copies (the sum of the allele counts)", std::to_string(nb_genes)));
    return 0;
}

// Dominant locus line: locus number, individuals scored, individuals showing the band.
int read_dominant_locus(genotype_reading& g, int j, int i) {
    locus_data& d = g.s.pop[j].locus[i];
    const std::string place = at_population_locus(j + 1, i + 1);
    int nb_ind = 0;
    int nb_band = 0;
    if (!read_count(g.fields, 1, "a number of individuals scored", 0, INT_MAX, place, nb_ind)) return 1;
    if (!read_count(g.fields, 2, "a number of individuals showing the band", 0, nb_ind, place, nb_band)) return 1;
    d.nb_ind = nb_ind;
    d.nb_band = nb_band;
    return 0;
}

// A "[pop]" block: the population number on the header's line, then exactly
// I locus lines numbered 1 to I. A later block of the same population
// replaces the earlier one.
int read_pop_block(genotype_reading& g) {
    ChainState& s = g.s;
    const std::string header_place = at_line("", g.line);
    if (s.I == 0)
        return report_input_fault(
            reader_message(header_place, "a \"[loci]\" header before the first \"[pop]\" block", "\"[pop]\""));
    if (s.J == 0)
        return report_input_fault(reader_message(
            header_place, "a \"[populations]\" header before the first \"[pop]\" block", "\"[pop]\""));
    g.in_blocks = true;
    if (!guarded("Not enough memory for acc_freq", [&] {
            sized_table(s.acc_freq, s.I, s.J);
            sized_table(s.e_freq, s.I, s.J);
        }))
        return 1;
    int p = 0;
    if (!read_header_value(g, "a population number", 1, s.J, p)) return 1;
    const int j = p - 1;
    if (!guarded("Not enough memory for pop[" + std::to_string(p) + "].locus ", [&] { sized(s.pop[j].locus, s.I); }))
        return 1;
    g.has_block[j] = 0;
    for (int i = 0; i < s.I; ++i) {
        int number = 0;
        if (!next_line(g) || g.fields.empty() || parse_int(g.fields[0], number) != number_status::ok ||
            number != i + 1)
            return report_input_fault(missing_locus_message(p, i + 1));
        const int status = is_codominant(s) ? read_codominant_locus(g, j, i) : read_dominant_locus(g, j, i);
        if (status != 0) return status;
    }
    g.has_block[j] = 1;
    return 0;
}

int read_genotype_sections(genotype_reading& g) {
    for (;;) {
        int status = 0;
        switch (read_chunk(g.in, g.line)) {
            case section::end_of_file: return 0;
            case section::loci: status = read_loci_header(g); break;
            case section::populations: status = read_populations_header(g); break;
            case section::pop: status = read_pop_block(g); break;
            case section::other: break;
        }
        if (status != 0) return status;
    }
}

// What only the whole file can tell: both sizes given, a block for every
// population, and the same number of alleles at a locus in every population.
int check_genotype_complete(const genotype_reading& g) {
    const ChainState& s = g.s;
    if (s.I == 0) return report_input_fault(reader_message(at_end_of_file(), "a \"[loci]\" header", "none"));
    if (s.J == 0) return report_input_fault(reader_message(at_end_of_file(), "a \"[populations]\" header", "none"));
    for (int j = 0; j < s.J; ++j)
        if (!g.has_block[j]) return report_input_fault(reader_message(at_population(j + 1), "a \"[pop]\" block", "none"));
    if (!is_codominant(s)) return 0;
    for (int j = 1; j < s.J; ++j) {
        for (int i = 0; i < s.I; ++i) {
            const int first = s.pop[0].locus[i].nb_alleles;
            const int here = s.pop[j].locus[i].nb_alleles;
            if (here != first)
                return report_input_fault(reader_message(at_population_locus(j + 1, i + 1),
                                                         std::to_string(first) + " alleles (as in population 1)",
                                                         std::to_string(here)));
        }
    }
    return 0;
}

// "Allele counts:" and one line per population and locus.
void write_allele_counts(const ChainState& s, std::ostream& check) {
    check << "Allele counts:\n";
    for (int j = 0; j < s.J; ++j) {
        for (int i = 0; i < s.I; ++i) {
            const locus_data& d = s.pop[j].locus[i];
            check << "Pop. " << j + 1 << " locus " << i + 1 << " : ";
            if (is_codominant(s)) {
                for (int count : d.data_allele_count) check << std::setw(3) << count << ' ';
            } else {
                check << std::setw(3) << d.nb_ind << ' ' << d.nb_band;
            }
            check << '\n';
        }
        check << '\n';
    }
}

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
    const bool created =
        guarded("Not enough memory for locus_likelihood", [&] { sized(s.locus_likelihood, I); }) &&
        guarded("Not enough memory for alpha", [&] { sized(s.alpha, I); }) &&
        guarded("Not enough memory for discarded_loci", [&] { sized(s.discarded_loci, I); }) &&
        guarded("Not enough memory for alpha_included", [&] { sized(s.alpha_included, I); }) &&
        guarded("Not enough memory for mean_alpha", [&] { sized(s.mean_alpha, I); }) &&
        guarded("Not enough memory for var_alpha", [&] { sized(s.var_alpha, I); }) &&
        guarded("Not enough memory for post_alpha", [&] { sized(s.post_alpha, I); }) &&
        guarded("Not enough memory for nb_alpha", [&] { sized(s.nb_alpha, I); }) &&
        guarded("Not enough memory for cur_fst", [&] { sized(s.cur_fst, I); }) &&
        guarded("Not enough memory for post_fst", [&] { sized(s.post_fst, I); }) &&
        guarded("Not enough memory for freq_ancestral", [&] { sized(s.freq_ancestral, I); }) &&
        guarded("Not enough memory for mu", [&] { sized(s.mu, I); }) &&
        guarded("Not enough memory for delta", [&] { sized(s.delta, I); }) &&
        guarded("Not enough memory for sigma1", [&] { sized(s.sigma1, I); }) &&
        guarded("Not enough memory for sigma2", [&] { sized(s.sigma2, I); }) &&
        guarded("Not enough memory for max_intenstiy", [&] { sized(s.max_intenstiy, I); }) &&
        guarded("Not enough memory for acc_rte alpha or freq_ancestral ", [&] {
            sized(s.acc_alpha, I);
            sized(s.var_prop_alpha, I);
            sized(s.acc_freq_ancestral, I);
            sized(s.e_ancestral, I);
        }) &&
        guarded("Not enough memory for acc_rte mu, delta or sigma ", [&] {
            sized(s.acc_mu, I);
            sized(s.acc_delta, I);
            sized(s.acc_sigma1, I);
            sized(s.acc_sigma2, I);
            sized(s.e_mu, I);
            sized(s.e_delta, I);
            sized(s.var_prop_sigma1, I);
            sized(s.var_prop_sigma2, I);
        }) &&
        guarded("Not enough memory for pop_data ", [&] { sized(s.pop, J); }) &&
        guarded("Not enough memory for f", [&] { sized(s.f, J); }) &&
        guarded("Not enough memory for beta", [&] { sized(s.beta, J); }) &&
        guarded("Not enough memory for acc_rte beta", [&] {
            sized(s.acc_beta, J);
            sized(s.var_prop_beta, J);
        }) &&
        guarded("Not enough memory for acc_rte f", [&] {
            sized(s.acc_f, J);
            sized(s.e_f, J);
        });
    if (!created) return 1;

    const auto pop_message = [](int j) { return "Not enough memory for pop[" + std::to_string(j + 1) + "].locus "; };
    for (int j = 0; j < J; ++j)
        if (!guarded(pop_message(j), [&] { sized(s.pop[j].locus, I); }, false)) return 1;
    if (!guarded("Not enough memory for acc_freq", [&] {
            sized_table(s.acc_freq, I, J);
            sized_table(s.e_freq, I, J);
        }))
        return 1;
    for (int j = 0; j < J; ++j) {
        const int n = m.counts[j].individuals;
        for (int i = 0; i < I; ++i) {
            locus_data& d = s.pop[j].locus[i];
            if (!guarded([&] { return pop_message(j); }, [&] { sized(d.intensity, n); }, false)) return 1;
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

int read_input(ChainState& s, std::istream& input, const std::string& check_file_name) {
    std::ofstream check;
    if (!open_check_file(check, check_file_name)) return 1;
    write_check_opening(check);
    genotype_reading g(s, input, check);
    int status = read_genotype_sections(g);
    if (status == 0) status = check_genotype_complete(g);
    if (status == 0) {
        write_run_settings(s, check);
        write_allele_counts(s, check);
        if (auto* file = dynamic_cast<std::ifstream*>(&input)) file->close();
    }
    return close_check_file(check, check_file_name, status);
}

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

void read_discarded(ChainState& s, std::istream& input) {
    // Locus numbers, each an optional sign and digits after white space;
    // the first text that is not such a number ends the list.
    for (;;) {
        int c = input.get();
        while (c != std::char_traits<char>::eof() && std::isspace(static_cast<unsigned char>(c))) c = input.get();
        const bool negative = c == '-';
        if (c == '+' || c == '-') c = input.get();
        if (c == std::char_traits<char>::eof() || !std::isdigit(static_cast<unsigned char>(c))) return;
        // Saturate: a number too large for any locus is simply out of range.
        long long k = 0;
        while (c != std::char_traits<char>::eof() && std::isdigit(static_cast<unsigned char>(c))) {
            if (k <= INT_MAX) k = k * 10 + (c - '0');
            c = input.get();
        }
        if (c != std::char_traits<char>::eof()) input.unget();
        if (!negative && k >= 1 && k <= s.I && static_cast<std::size_t>(k) <= s.discarded_loci.size())
            s.discarded_loci[static_cast<std::size_t>(k - 1)] = 1;
    }
}

}  // namespace tarnwick
