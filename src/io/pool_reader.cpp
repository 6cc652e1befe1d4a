#include "io/pool_reader.hpp"

#include <climits>
#include <cmath>

#include "io/reader_message.hpp"

namespace tarnwick {

// The sizes are read one at a time, so that what the line holds, not the
// number of populations, sizes the array; the first field that is no pool
// size is named once the line has shown that it holds J of them.
int read_pool_sizes(field_source& in, int J, std::vector<int>& sizes) {
    const std::string place = at_line("", in.line);
    sizes.clear();
    std::string field;
    std::string first_fault;
    long long found = 0;
    for (;;) {
        const field_step step = next_field(in, field);
        if (step == field_step::refused) return 1;
        if (step == field_step::end_of_line) break;
        if (found == J)
            return report_input_fault(
                reader_message(place, std::to_string(J) + " pool sizes (one a population)", "more"));
        ++found;
        if (!first_fault.empty()) continue;
        int n = 0;
        if (!parse_count(field, 1, most_pooled_individuals, n)) {
            first_fault = count_message(&field, "a pool size of population " + std::to_string(found), 1,
                                        most_pooled_individuals, place);
            continue;
        }
        sizes.push_back(n);
    }
    if (found < J)
        return report_input_fault(
            reader_message(place, std::to_string(J) + " pool sizes (one a population)", std::to_string(found)));
    if (!first_fault.empty()) return report_input_fault(first_fault);
    return 0;
}

int read_pool_locus(const std::vector<std::string>& fields, int j, int i, locus_data& d) {
    const std::string place = at_population_locus(j + 1, i + 1);
    int depth = 0;
    int reads = 0;
    if (!read_count(fields, 1, "a read depth", 0, INT_MAX, place, depth)) return 1;
    if (!read_count(fields, 2, "a number of reads of the counted allele", 0, depth, place, reads)) return 1;
    d.depth = depth;
    d.reads = reads;
    d.nb_alleles = 2;
    return 0;
}

void set_initial_pool_counts(locus_data& d, int n) {
    d.nb_alleles = 2;
    d.data_allele_count.assign(2, 0);
    if (d.depth == 0) {
        d.nb_genes = 0;
        return;
    }
    const long long copies = 2LL * n;
    const long long y = std::llround(static_cast<double>(copies) * d.reads / d.depth);
    d.nb_genes = static_cast<int>(copies);
    d.data_allele_count[0] = static_cast<int>(y);
    d.data_allele_count[1] = static_cast<int>(copies - y);
}

}  // namespace tarnwick
