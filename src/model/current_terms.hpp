// Building the current-state terms (CurrentTerms, model/chain_state.hpp),
// and the moves' access to the single entries they read or replace: the
// frequency terms of a cell, its band-probability terms, and the allele
// terms of a codominant cell.
#pragma once

#include <cmath>

#include "model/chain_state.hpp"
#include "model/move.hpp"
#include "model/terms.hpp"

namespace tarnwick {

// Builds every cell from the current state, in two steps: the layout (false,
// and no cells, for a state whose shape the cells cannot hold: the readers
// never make one), then each locus's cells and intensity values, which are
// its own, so the loci can be filled side by side, each in batches of the
// state's kernels in b (room for the arguments of its J cells: locus_span).
// setup_current_terms does both on the calling thread; the chain driver
// fills the loci on its threads.
[[nodiscard]] bool lay_out_current_terms(ChainState& s);
void fill_locus_terms(ChainState& s, int i, const KernelBatch& b);
[[nodiscard]] bool setup_current_terms(ChainState& s);

// A move that sweeps the loci of one population reads cells a whole row of
// cells apart, too far apart for the processor to foresee. Such loops ask
// for the cell of the next locus while they work on this one:
//   if (const double* next = next_locus_cell(s, i, j)) prefetch its lines
// with __builtin_prefetch in the loop itself (the compiler drops a helper
// whose only effect is a prefetch). Null when i is the last locus.
inline const double* next_locus_cell(const ChainState& s, int i, int j) {
    return i + 1 < s.I ? s.terms.cell(i + 1, j) : nullptr;
}

// theta, ln p and ln(1 - p) of cell (i, j) at the current state, p the
// population frequency widened to double.
struct FrequencyTerms {
    double theta, log_p, log_1mp;
};
inline FrequencyTerms frequency_terms_now(const ChainState& s, int i, int j) {
    const double* c = s.terms.cell(i, j);
    return {c[Cell::theta], c[BandCell::log_p], c[BandCell::log_1mp]};
}

// Under -logit_freq: the entry of a cell of locus i that keeps the logit of
// its frequency (the last).
inline int logit_entry(const ChainState& s, int i) { return s.terms.width[i] - 1; }

// An accepted move of the population frequency of a matrix kind (under
// -logit_freq its logit, the stored one, too).
inline void accept_frequency(ChainState& s, int i, int j, double log_p, double log_1mp) {
    double* c = s.terms.cell(i, j);
    c[BandCell::log_p] = log_p;
    c[BandCell::log_1mp] = log_1mp;
    if (s.logit_freq) c[logit_entry(s, i)] = s.pop[j].locus[i].logit;
}

// ln P and ln(1 - P) of the band probability of dominant cell (i, j).
struct BandTerms {
    double log_P, log_1mP;
};
BandTerms band_terms_now(const ChainState& s, int i, int j);
// The same at the frequency cell r holds and Fis F: from the float freq, or
// under -logit_freq from the logit.
BandTerms band_terms_of(const ChainState& s, const locus_data& r, double F);

// An accepted move of a dominant population frequency: its frequency and
// band-probability terms, and with them the cell's binomial term.
void accept_band_frequency(ChainState& s, int i, int j, const FrequencyTerms& p, const BandTerms& P);

// The band side of a move of the dominant population frequency of cell
// (i, j), whose proposed value is stored: the band-probability terms at it,
// and the change of the cell's binomial log-likelihood from the current ones.
struct BandChange {
    BandTerms proposed;
    double dL;
};
BandChange band_change(const ChainState& s, int i, int j);
// The same with the proposed band-probability terms given.
BandChange band_change(const ChainState& s, int i, int j, const BandTerms& proposed);
// After an accepted move of f[j]: the band-probability terms of cell (i, j).
void refresh_band_cell(ChainState& s, int i, int j);
// The same for every cell (i, j) of locus i with moved[j] set (J flags).
void refresh_band_cells(ChainState& s, int i, const char* moved);

// The change of ln of the Beta densities of the population frequencies of
// locus i when its ancestral frequency moves from q0 to q1 (dominant and
// matrix kinds), added to R population by population; the proposed
// lnG(q1 theta), lnG((1 - q1) theta) are kept pending in p.cells.
double add_ancestral_density_changes(const ChainState& s, int i, double q1, double q0, double R,
                                     const PendingTerms& p);
void accept_ancestral_terms(ChainState& s, int i, const PendingTerms& p);

// Codominant: the terms T(k) = lnG(q_k theta + c_k) - ln c_k! - lnG(q_k theta)
// of alleles k1 and k2 of locus i, T(k1) + T(k2) summed over the
// populations: L0 at the current frequencies (from the cells), L1 at those
// the move stored in freq_locus[i] (its proposal). The proposed lnG terms
// are kept pending in p.cells; on acceptance they become current and S is
// summed again in every cell of the locus.
PartialLoglikSums allele_pair_terms(const ChainState& s, int i, int k1, int k2, const PendingTerms& p);
void accept_allele_pair_terms(ChainState& s, int i, int k1, int k2, const PendingTerms& p);

}  // namespace tarnwick
