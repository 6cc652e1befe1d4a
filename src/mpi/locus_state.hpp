// The state of one locus as a block of bytes: every value a move of the
// locus (or of one of its cells) may change, with the locus's current-state
// terms. A process that evaluated the move packs it; every other process
// unpacks it over its copy, which then holds the very bytes of the first.
#pragma once

#include <cstddef>
#include <vector>

#include "model/chain_state.hpp"

namespace tarnwick {

// Appends the state of locus i to `out`.
void pack_locus_state(const ChainState& s, int i, std::vector<char>& out);

// Reads the state of locus i from `in`, which pack_locus_state filled on a
// state of the same shape, and returns the first byte after it.
const char* unpack_locus_state(ChainState& s, int i, const char* in);

}  // namespace tarnwick
