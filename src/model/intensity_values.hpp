// The sums over the individuals that the intensity-model moves need, with
// the current side taken from the chain state's CurrentTerms:
// - band intensities keep every individual's contribution (terms.values);
// - SNP codes, whose contributions are looked up per cell, keep per cell
//   the logarithms of the three genotype probabilities and the cell's sum.
// The moves of f and of the frequencies read their current side from these;
// every accepted move of an intensity parameter makes its proposed ones
// current.
#pragma once

#include "model/chain_state.hpp"
#include "model/intensity_likelihood.hpp"
#include "model/move.hpp"

namespace tarnwick {

// The values' layout (band intensities), made by lay_out_current_terms, and
// the values (band intensities) or SNP terms of locus i's cells, filled by
// fill_locus_terms once the cells' layout is made.
void lay_out_intensity_values(ChainState& s);
void fill_intensity_values(ChainState& s, int i);

// The kept values of cell (i, j) (band intensities).
const double* current_values(const ChainState& s, int i, int j);

// Sums over the individuals, each added from 0 in the order of the full
// log-likelihood. "current" is the state before the move, "proposed" the
// state as the move has left it (its parameter stored), whose values are
// kept pending; "accept" makes the pending values current.
//
// Locus i over every population (moves of mu, delta, sigma1, sigma2; band
// intensities only): its values pending in p.values, in the layout of its
// row. accept_locus_values also serves the jumps below, and then makes the
// SNP terms kept in the locus move's pending cells (pending_cell) current.
double proposed_locus_loglik(const ChainState& s, int i, const PendingTerms& p);
void accept_locus_values(ChainState& s, int i, const PendingTerms& p);
// Locus i in population j (moves of the population frequency): the values
// pending from the start of p.values (band intensities), the SNP terms from
// the start of p.cells.
double current_cell_loglik(const ChainState& s, int i, int j);
double proposed_cell_loglik(const ChainState& s, int i, int j, const PendingTerms& p);
// The same with the cell's shared terms given (their logs taken with others').
double proposed_cell_loglik(const ChainState& s, int i, int j, const IntensityCell& c, const PendingTerms& p);
void accept_cell_values(ChainState& s, int i, int j, const PendingTerms& p);

// Locus i over every population with its frequencies moved (the jumps of
// -logit_freq): the current and the proposed sum, population after
// population, each cell summed from 0 and then added; the proposed values
// pending in p.values in the layout of the locus's row (band intensities),
// the SNP terms in the locus move's pending cells (pending_cell); made
// current by accept_locus_values.
double current_locus_cells_loglik(const ChainState& s, int i);
double proposed_locus_cells_loglik(const ChainState& s, int i, const PendingTerms& p);
// Cell (i, j) in a move of f[j], which sums its population's cells in locus
// order: each call adds the cell's terms to `sum`, one by one, and returns
// it. The current side, from the kept values or logarithms:
double add_current_cell_loglik(const ChainState& s, int i, int j, double sum);
// SNP codes: the proposed side, the cell's terms kept at `snp`; on
// acceptance they become current.
double add_proposed_cell_loglik_snp(const ChainState& s, int i, int j, double* snp, double sum);
void accept_cell_snp_terms(ChainState& s, int i, int j, const double* snp);
// Band intensities: each cell's proposed values, kept at the cell's place
// population_value[j * (I + 1) + i] of `values` (the cells are independent),
// then added in the order of the full log-likelihood; on acceptance a cell's
// values become current.
void propose_population_cell_values(const ChainState& s, int i, int j, double* values);
double add_population_cell_values(const ChainState& s, int i, int j, const double* values, double sum);
void accept_population_cell_values(ChainState& s, int i, int j, const double* values);
double* population_cell_values(const ChainState& s, int i, int j, double* values);

}  // namespace tarnwick
