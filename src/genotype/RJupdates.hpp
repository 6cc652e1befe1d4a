// Reversible jumps between the neutral model and the model with a locus effect.
#pragma once

#include "data/chain_state.hpp"

namespace tarnwick {

void jump_model(ChainState& s, int i);              // dominant and matrix kinds
void jump_model_codominant(ChainState& s, int i);

}  // namespace tarnwick
