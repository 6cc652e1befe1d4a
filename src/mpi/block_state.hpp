// The state of one process's block of loci, cut from the state of the whole
// data: every per-locus datum and parameter of loci [first, end) kept, in
// order (the block's locus 0 is locus `first`), every other locus's freed.
// The population values (effects, Fis, their scales and counters) stay.
#pragma once

#include "model/chain_state.hpp"

namespace tarnwick {

// Cuts `s` (I loci, current-state terms not yet built) to loci [first, end).
void cut_to_block(ChainState& s, int first, int end);

}  // namespace tarnwick
