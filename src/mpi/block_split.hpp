// The split of the loci into contiguous blocks, one a process. It is made
// before the data are read (each process then reads its own block only), so
// it weighs every locus alike: equal shares of the loci that are not
// discarded.
#pragma once

#include <vector>

namespace tarnwick {

// ranks + 1 locus numbers for the I = discarded.size() loci: block r holds
// the loci [first[r], first[r + 1]). Each block starts at the first locus
// where the kept loci before it reach r / ranks of them, and the first
// block always holds locus 1 (the acceptance rates are those of locus 1,
// which the first process writes); a block may be empty when there are
// fewer loci than processes.
std::vector<int> split_loci(const std::vector<char>& discarded, int ranks);

}  // namespace tarnwick
