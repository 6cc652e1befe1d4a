// Metropolis-Hastings updates of the population and locus effects, the
// allele frequencies and the dominant-data Fis.
//
// Each works on the chain state directly, adds 1.0 to its acceptance counter
// for every accepted move and keeps log_likelihood current; a rejected move
// puts back the old value and the old log_likelihood exactly. Sweeps skip
// discarded loci; a locus move is never made at one. The
// engine runs the moves and lends them their scratch space.
// Definitions: effect_updates.cpp (beta, alpha), freq_updates.cpp (ancestral,
// population and codominant frequencies), fis_update.cpp (Fis).
#pragma once

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

void update_beta(ChainState& s, Engine& e);                 // dominant and matrix kinds
void update_beta_codominant(ChainState& s, Engine& e);
// The locus-effect moves of a sweep: every locus that is not discarded (and,
// with included_only, has an effect), side by side. Returns the number of
// moves.
long long update_locus_effects(ChainState& s, Engine& e, bool included_only);

void update_ancestral_freq(ChainState& s, Engine& e);       // dominant and matrix kinds
void update_freq(ChainState& s, Engine& e);                 // dominant
void update_freq_codominant(ChainState& s, Engine& e);      // skips a locus with fewer than 2 alleles

void update_f_random(ChainState& s, Engine& e);             // dominant

}  // namespace tarnwick
