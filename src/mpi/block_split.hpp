// The split of the loci into contiguous blocks, one a process, balanced by
// the work of their moves.
#pragma once

#include <vector>

#include "model/chain_state.hpp"

namespace tarnwick {

// The work of the moves of locus i, in cells weighed by what a move of the
// cell goes through: its individuals (dominant and matrix kinds) or its
// alleles (codominant), plus one. 0 for a discarded locus.
long long locus_work(const ChainState& s, int i);

// ranks + 1 locus numbers: block r holds the loci [first[r], first[r + 1]).
// Each block starts at the first locus where the work before it reaches
// r / ranks of the whole, so every block holds about its share; a block may
// be empty when there are fewer loci than processes.
std::vector<int> split_loci(const ChainState& s, int ranks);

}  // namespace tarnwick
