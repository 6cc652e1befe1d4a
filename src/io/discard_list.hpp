// Reader of the list of discarded loci (-d).
#pragma once

#include <istream>

#include "model/chain_state.hpp"

namespace tarnwick {

// Marks the loci listed in `input` (numbers from 1, white space separated)
// as discarded. Stops silently at the first text that is not an integer;
// numbers outside 1..I are ignored. A state of some loci of the file only,
// the first of them its locus first + 1, marks those it holds.
void read_discarded(ChainState& s, std::istream& input, int first = 0);

}  // namespace tarnwick
