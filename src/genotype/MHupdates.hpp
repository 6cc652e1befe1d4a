// Metropolis-Hastings updates of the population and locus effects, the
// allele frequencies and the dominant-data Fis.
#pragma once

#include "data/chain_state.hpp"

namespace tarnwick {

void update_beta(ChainState& s);                 // dominant and matrix kinds
void update_beta_codominant(ChainState& s);
void update_alpha_i(ChainState& s, int i);       // dominant and matrix kinds
void update_alpha_i_codominant(ChainState& s, int i);

void update_ancestral_freq(ChainState& s);       // dominant and matrix kinds
void update_freq(ChainState& s);                 // dominant
void update_freq_codominant(ChainState& s);

void update_f_random(ChainState& s);             // dominant

}  // namespace tarnwick
