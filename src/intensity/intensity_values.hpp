// The sums over the individuals that the intensity-model moves need, with
// the current side taken from the chain state's CurrentTerms:
// - band intensities keep every individual's contribution (values,
//   pending_values);
// - SNP codes, whose contributions are looked up per cell, keep per cell
//   the logarithms of the three genotype probabilities and the cell's sum.
// The moves of f and of the frequencies read their current side from these;
// every accepted move of an intensity parameter makes its proposed ones
// current. In a state without current terms every sum is computed afresh,
// in the same order.
#pragma once

#include "data/chain_state.hpp"

namespace tarnwick {

// Band intensities with the current terms ready.
bool keeps_values(const ChainState& s);

// Fills the values (band intensities) or the SNP terms of the cells, whose
// layout setup_current_terms has made; it calls this.
void setup_intensity_values(ChainState& s);

// The kept values of cell (i, j), or null when they are not kept.
const double* current_values(const ChainState& s, int i, int j);

// Sums over the individuals, each added from 0 in the order of the full
// log-likelihood. "current" is the state before the move, "proposed" the
// state as the move has left it (its parameter stored), whose values are
// kept pending; "accept" makes the pending values current. The locus and
// cell moves run side by side and keep their pending values in the part of
// their worker (0 outside a sweep); a population move computes its cells
// side by side itself.
//
// Population j over the loci that are not discarded (moves of f[j]). With
// SNP terms kept, each population keeps its proposed terms apart and the
// moves of several populations may run side by side (each then computes its
// loci in order); otherwise a move computes its loci side by side itself.
bool population_moves_side_by_side(const ChainState& s);
double current_population_loglik(const ChainState& s, int j);
double proposed_population_loglik(ChainState& s, int j);
void accept_population_values(ChainState& s, int j);
// Locus i over every population (moves of mu, delta, sigma1, sigma2).
double proposed_locus_loglik(ChainState& s, int i, int worker);
void accept_locus_values(ChainState& s, int i, int worker);
// Locus i in population j (moves of the population frequency).
double current_cell_loglik(const ChainState& s, int i, int j);
double proposed_cell_loglik(ChainState& s, int i, int j, int worker);
void accept_cell_values(ChainState& s, int i, int j, int worker);

}  // namespace tarnwick
