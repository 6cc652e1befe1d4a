// Reading pooled reads: the genotype file with a "[pools]" header, the
// number of diploid individuals pooled in each population, and locus lines
// of a read depth and the reads of the counted allele. The genotype reader
// walks the file's sections and calls these for the parts of its own.
#pragma once

#include <string>
#include <vector>

#include "io/field_source.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

// The most individuals in a pool: 2n gene copies and every count up to
// them are ints.
constexpr int most_pooled_individuals = (1 << 30) - 1;

// The rest of the "[pools]" header's line: exactly J whole numbers from 1 to
// most_pooled_individuals, into `sizes`. Returns 0, or 1 after writing the
// message naming the header's line. The line's end is left for the caller.
[[nodiscard]] int read_pool_sizes(field_source& in, int J, std::vector<int>& sizes);

// The depth and reads of a locus line whose fields (locus number, depth,
// reads) were read, for population j and locus i (from 0). Returns 0, or 1
// after writing the message naming them.
[[nodiscard]] int read_pool_locus(const std::vector<std::string>& fields, int j, int i, locus_data& d);

// The counts the chain starts from in a pool of n individuals: the count of
// the counted allele nearest to 2n r / d, the pool's frequency the reads
// show; a locus without reads holds no gene copies (it enters no term).
void set_initial_pool_counts(locus_data& d, int n);

}  // namespace tarnwick
