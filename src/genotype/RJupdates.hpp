// Reversible jumps between the neutral model and the model with a locus effect.
//
// Each switch of a locus (never a discarded one): an accepted removal leaves
// alpha[i] exactly 0, a rejected jump restores alpha[i], alpha_included[i]
// and (codominant) log_likelihood exactly.
#pragma once

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

// The jumps of a sweep: every locus that is not discarded, side by side.
void jump_models(ChainState& s, Engine& e);

}  // namespace tarnwick
