#include "io/genotype_reader.hpp"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iomanip>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "io/check_file.hpp"
#include "io/field_source.hpp"
#include "io/fields.hpp"
#include "io/pool_reader.hpp"
#include "io/reader_message.hpp"
#include "io/state_allocation.hpp"

namespace tarnwick {

namespace {

using field_list = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The genotype file: "[loci]", "[populations]" and "[pop]" sections

enum class section { loci, populations, pools, pop, other, end_of_file };

constexpr std::string_view loci_header = "[loci]";
constexpr std::string_view populations_header = "[populations]";
constexpr std::string_view pop_header = "[pop]";
constexpr std::string_view pools_header = "[pools]";

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Reads the text up to the next '=' (consumed) and tells which header, if
// any, ends it. Only the end of a chunk can hold a header, so only its last
// characters are kept. A last chunk without '=' is no section at all.
section read_chunk(field_source& in) {
    std::string tail;
    for (int c = next_char(in); c != std::char_traits<char>::eof(); c = next_char(in)) {
        if (c == '=') {
            if (ends_with(tail, loci_header)) return section::loci;
            if (ends_with(tail, populations_header)) return section::populations;
            if (ends_with(tail, pools_header)) return section::pools;
            if (ends_with(tail, pop_header)) return section::pop;
            return section::other;
        }
        tail.push_back(static_cast<char>(c));
        if (tail.size() > populations_header.size()) tail.erase(0, 1);
    }
    return section::end_of_file;
}

struct genotype_reading {
    genotype_reading(ChainState& state, std::istream& input, std::ofstream& check_file, const LociWindow& loci)
        : s(state), in(input, ""), check(check_file), window(loci) {}
    ChainState& s;
    field_source in;               // its line is the one the reading is on
    std::ofstream& check;
    const LociWindow& window;
    LociSpan kept;                 // the loci whose data the blocks keep, once the first block starts
    bool in_blocks = false;        // a "[pop]" header has been read
    // The blocks read so far, by population number, of the kept loci. The
    // state's arrays are made only once the whole file has been read: the
    // headers alone would let one mistyped number claim any amount of
    // memory.
    std::map<int, std::vector<locus_data>> blocks;
    // Codominant: the number of alleles of every locus of each block, kept
    // or not (the blocks must agree on it).
    std::map<int, std::vector<int>> alleles;
    std::vector<int> pool_sizes;   // pooled reads: from the "[pools]" header, one a population
    field_list fields;             // the fields of the current line that were read
};

// A header's value is the first number on the rest of the header's line;
// what follows it on that line is passed over.
[[nodiscard]] bool read_header_value(genotype_reading& g, const std::string& what, int low, int high,
                                     int& value) {
    if (!read_fields(g.in, 1, g.fields) ||
        !read_count(g.fields, 0, what, low, high, at_line("", g.in.line), value))
        return false;
    skip_line(g.in);
    return true;
}

// "[loci]" and "[populations]" fix the sizes, so they must precede the blocks.
int refuse_late_header(const genotype_reading& g, std::string_view header) {
    const std::string quoted = "\"" + std::string(header) + "\"";
    return report_input_fault(reader_message(at_line("", g.in.line), quoted + " before the first \"[pop]\" block",
                                             quoted + " after it"));
}

int read_loci_header(genotype_reading& g) {
    ChainState& s = g.s;
    if (g.in_blocks) return refuse_late_header(g, loci_header);
    int I = 0;
    if (!read_header_value(g, "a number of loci", 1, INT_MAX, I)) return 1;
    s.I = I;
    write_loci_count(g.check, I);
    return 0;
}

int read_populations_header(genotype_reading& g) {
    ChainState& s = g.s;
    if (g.in_blocks) return refuse_late_header(g, populations_header);
    int J = 0;
    if (!read_header_value(g, "a number of populations", 1, INT_MAX, J)) return 1;
    s.J = J;
    write_population_count(g.check, J);
    return 0;
}

// "[pools]": the pool sizes, once the number of populations is known. In a
// file that is not pooled reads (the kind was told by the text before the
// first "[pop]"), the header comes after the blocks.
int read_pools_header(genotype_reading& g) {
    if (g.s.kind != DataKind::pool || g.in_blocks) return refuse_late_header(g, pools_header);
    if (g.s.J == 0)
        return report_input_fault(reader_message(at_line("", g.in.line),
                                                 "a \"[populations]\" header before \"[pools]\"", "\"[pools]\""));
    if (read_pool_sizes(g.in, g.s.J, g.pool_sizes) != 0) return 1;
    skip_line(g.in);
    return 0;
}

// Codominant locus line: locus number, gene copies, K alleles, K counts.
// The counts are read one at a time, so the array grows only with what the
// line holds. A line short of counts is refused for being short, whatever
// its counts hold; a field that is no count is named only once the line
// has shown all K.
int read_codominant_locus(genotype_reading& g, int j, int i, locus_data& d) {
    const field_list& f = g.fields;
    const std::string place = at_population_locus(j + 1, i + 1);
    int nb_genes = 0;
    int K = 0;
    if (!read_count(f, 1, "a number of gene copies", 0, INT_MAX, place, nb_genes)) return 1;
    if (!read_count(f, 2, "a number of alleles", 2, INT_MAX, place, K)) return 1;

    d.nb_genes = nb_genes;
    d.nb_alleles = K;
    const auto counts_message = [&] {
        return "Not enough memory for pop[" + std::to_string(j + 1) + "locus[" + std::to_string(i + 1) +
               "].data_allele_count";
    };
    // Room for the counts a line commonly holds; more only as they come. (A
    // locus the reader passes over reuses one record: its counts start
    // afresh.)
    std::vector<int>& counts = d.data_allele_count;
    counts.clear();
    if (!guarded(counts_message, [&] { counts.reserve(static_cast<std::size_t>(std::min(K, 1024))); })) return 1;
    std::string field;
    std::string first_fault;
    long long total = 0;
    int counts_found = 0;
    for (; counts_found < K; ++counts_found) {
        const field_step step = next_field(g.in, field);
        if (step == field_step::refused) return 1;
        if (step == field_step::end_of_line) break;
        int count = 0;
        if (!first_fault.empty()) continue;
        if (!parse_count(field, 0, INT_MAX, count)) {
            first_fault = count_message(&field, "an allele count", 0, INT_MAX, place);
            continue;
        }
        if (!guarded(counts_message, [&] { counts.push_back(count); })) return 1;
        total += count;
    }
    if (counts_found < K)
        return report_input_fault(
            reader_message(place, std::to_string(K) + " allele counts", std::to_string(counts_found)));
    if (!first_fault.empty()) return report_input_fault(first_fault);
    counts.shrink_to_fit();
    // The likelihood takes nb_genes as the total of the counts.
    if (total != nb_genes)
        return report_input_fault(reader_message(
            place, std::to_string(total) + " gene copies (the sum of the allele counts)", std::to_string(nb_genes)));
    return 0;
}

// Dominant locus line: locus number, individuals scored, individuals showing the band.
int read_dominant_locus(genotype_reading& g, int j, int i, locus_data& d) {
    const std::string place = at_population_locus(j + 1, i + 1);
    int nb_ind = 0;
    int nb_band = 0;
    if (!read_count(g.fields, 1, "a number of individuals scored", 0, INT_MAX, place, nb_ind)) return 1;
    if (!read_count(g.fields, 2, "a number of individuals showing the band", 0, nb_ind, place, nb_band)) return 1;
    d.nb_ind = nb_ind;
    d.nb_band = nb_band;
    return 0;
}

int read_locus_line(genotype_reading& g, int j, int i, locus_data& d) {
    switch (g.s.kind) {
        case DataKind::codominant: return read_codominant_locus(g, j, i, d);
        case DataKind::pool: return read_pool_locus(g.fields, j, i, d);
        case DataKind::dominant:
        case DataKind::band_intensity:
        case DataKind::snp: break;
    }
    return read_dominant_locus(g, j, i, d);
}

// A "[pop]" block: the population number on the header's line, then exactly
// I locus lines numbered 1 to I. A later block of the same population
// replaces the earlier one.
int read_pop_block(genotype_reading& g) {
    ChainState& s = g.s;
    const std::string header_place = at_line("", g.in.line);
    if (s.I == 0)
        return report_input_fault(
            reader_message(header_place, "a \"[loci]\" header before the first \"[pop]\" block", "\"[pop]\""));
    if (s.J == 0)
        return report_input_fault(reader_message(
            header_place, "a \"[populations]\" header before the first \"[pop]\" block", "\"[pop]\""));
    if (s.kind == DataKind::pool && g.pool_sizes.empty())
        return report_input_fault(
            reader_message(header_place, "a \"[pools]\" header before the first \"[pop]\" block", "\"[pop]\""));
    if (!g.in_blocks) g.kept = g.window.every_locus() ? LociSpan{0, s.I} : g.window.choose(s.I);
    g.in_blocks = true;
    int p = 0;
    if (!read_header_value(g, "a population number", 1, s.J, p)) return 1;
    const int j = p - 1;
    // The block grows line by line, so that its size is what the file holds.
    std::vector<locus_data> block;
    std::vector<int> alleles;
    locus_data passed_over;  // a locus of the file outside the kept ones
    const std::string block_message = "Not enough memory for pop[" + std::to_string(p) + "].locus ";
    for (int i = 0; i < s.I; ++i) {
        int number = 0;
        // The locus number and the two counts after it; a codominant line's
        // allele counts are read by read_codominant_locus.
        if (at_end_of_file(g.in)) return report_input_fault(missing_locus_message(p, i + 1));
        if (!read_fields(g.in, 3, g.fields)) return 1;
        if (g.fields.empty() || parse_int(g.fields[0], number) != number_status::ok || number != i + 1)
            return report_input_fault(missing_locus_message(p, i + 1));
        const bool kept = i >= g.kept.first && i < g.kept.end;
        if (kept && !guarded(block_message, [&] { block.emplace_back(); })) return 1;
        locus_data& d = kept ? block.back() : passed_over;
        if (read_locus_line(g, j, i, d) != 0) return 1;
        if (kind_traits(s.kind).allele_counts && !guarded(block_message, [&] { alleles.push_back(d.nb_alleles); })) return 1;
        skip_line(g.in);
    }
    if (!guarded(block_message, [&] {
            g.blocks[p] = std::move(block);
            g.alleles[p] = std::move(alleles);
        }))
        return 1;
    return 0;
}

int read_genotype_sections(genotype_reading& g) {
    for (;;) {
        int status = 0;
        switch (read_chunk(g.in)) {
            case section::end_of_file: return 0;
            case section::loci: status = read_loci_header(g); break;
            case section::populations: status = read_populations_header(g); break;
            case section::pools: status = read_pools_header(g); break;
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
    // The blocks are held by population number: the first gap is the first
    // population without one.
    int expected = 1;
    for (const auto& block : g.blocks) {
        if (block.first != expected) break;
        ++expected;
    }
    if (expected <= s.J)
        return report_input_fault(reader_message(at_population(expected), "a \"[pop]\" block", "none"));
    // A later "[populations]" header can have changed the number.
    if (s.kind == DataKind::pool && g.pool_sizes.size() != static_cast<std::size_t>(s.J))
        return report_input_fault(reader_message(at_end_of_file(), std::to_string(s.J) + " pool sizes (one a population)",
                                                 std::to_string(g.pool_sizes.size())));
    if (s.kind != DataKind::codominant) return 0;
    const std::vector<int>& first_block = g.alleles.begin()->second;
    for (const auto& [p, block] : g.alleles) {
        for (int i = 0; i < s.I; ++i) {
            const int first = first_block[i];
            const int here = block[i];
            if (here != first)
                return report_input_fault(reader_message(at_population_locus(p, i + 1),
                                                         std::to_string(first) + " alleles (as in population 1)",
                                                         std::to_string(here)));
        }
    }
    return 0;
}

// Now that the file has shown every block, the state is made to its sizes
// and the blocks move into it.
int create_genotype_state(genotype_reading& g) {
    ChainState& s = g.s;
    g.alleles.clear();
    s.I = g.kept.end - g.kept.first;
    if (!create_locus_arrays(s) || !create_population_arrays(s) || !create_locus_population_tables(s)) return 1;
    for (auto& [p, block] : g.blocks) s.pop[static_cast<std::size_t>(p - 1)].locus = std::move(block);
    g.blocks.clear();
    if (!kind_traits(s.kind).allele_counts) return 0;
    if (s.kind == DataKind::pool) {
        s.pool_size = std::move(g.pool_sizes);
        for (int j = 0; j < s.J; ++j)
            for (locus_data& d : s.pop[j].locus) set_initial_pool_counts(d, s.pool_size[j]);
    }
    for (int i = 0; i < s.I; ++i) {
        freq_data& f = s.freq_locus[i];
        f.nb_alleles = s.pop[0].locus[i].nb_alleles;
        const auto allele_message = [&] {
            return "Not enough memory for freq_locus[" + std::to_string(g.kept.first + i + 1) + "].allele";
        };
        if (!guarded(allele_message, [&] { sized(f.allele, static_cast<std::size_t>(f.nb_alleles)); })) return 1;
    }
    return 0;
}

}  // namespace

void write_allele_count_lines(const ChainState& s, int j, int first, std::ostream& check) {
    for (int i = 0; i < s.I; ++i) {
        const locus_data& d = s.pop[j].locus[i];
        check << "Pop. " << j + 1 << " locus " << first + i + 1 << " : ";
        if (s.kind == DataKind::codominant) {
            for (int count : d.data_allele_count) check << std::setw(3) << count << ' ';
        } else if (s.kind == DataKind::pool) {
            check << std::setw(3) << d.depth << ' ' << d.reads;
        } else {
            check << std::setw(3) << d.nb_ind << ' ' << d.nb_band;
        }
        check << '\n';
    }
}

namespace {

// "Allele counts:" and one line per population and locus.
void write_allele_counts(const ChainState& s, std::ostream& check) {
    check << allele_counts_heading;
    for (int j = 0; j < s.J; ++j) {
        write_allele_count_lines(s, j, 0, check);
        check << '\n';
    }
}

}  // namespace

int read_input(ChainState& s, std::istream& input, const std::string& check_file_name, const LociWindow& window) {
    std::ofstream check;
    if (!open_check_file(check, check_file_name)) return 1;
    write_check_opening(check);
    genotype_reading g(s, input, check, window);
    int status = read_genotype_sections(g);
    if (status == 0) status = check_genotype_complete(g);
    if (status == 0) status = create_genotype_state(g);
    if (status == 0) {
        write_run_settings(s, check);
        if (window.every_locus()) write_allele_counts(s, check);
        if (auto* file = dynamic_cast<std::ifstream*>(&input)) file->close();
    }
    return close_check_file(check, check_file_name, status);
}

}  // namespace tarnwick
