// Reader of the list of discarded loci (-d).
#pragma once

#include <istream>

#include "model/chain_state.hpp"

namespace tarnwick {

// Marks the loci listed in `input` (numbers from 1, white space separated)
// as discarded. Stops silently at the first text that is not an integer;
// numbers outside 1..I are ignored.
void read_discarded(ChainState& s, std::istream& input);

}  // namespace tarnwick
