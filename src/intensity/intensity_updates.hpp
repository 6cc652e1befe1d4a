// Metropolis-Hastings updates of the parameters only the matrix kinds have.
#pragma once

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

void update_freq_intensity(ChainState& s, Engine& e);
void update_f_intensity(ChainState& s, Engine& e);
void update_mu_intensity(ChainState& s, Engine& e);
void update_delta_intensity(ChainState& s, Engine& e);
void update_sigma1_intensity(ChainState& s, Engine& e);
void update_sigma2_intensity(ChainState& s, Engine& e);

}  // namespace tarnwick
