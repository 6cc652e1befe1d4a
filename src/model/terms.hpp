// Terms of the log acceptance ratios that several updates share: the
// beta-density change D(theta1, theta0) and the codominant partial
// log-likelihood S(theta), with their sums over the cells one effect touches.
//
// A move needs each term at the current state and at its proposal. The
// current side comes from the chain state's CurrentTerms; the proposed side
// is computed, and kept pending until the move is decided:
// accept_locus_terms / accept_population_cell make it current.
#pragma once

#include <cmath>
#include <cstddef>

#include "model/chain_state.hpp"
#include "model/move.hpp"

namespace tarnwick {

// theta = exp(-(alpha + beta)): precision of the population frequencies
// around the ancestral ones.
inline double theta_of(double alpha, double beta) { return std::exp(-(alpha + beta)); }

// The theta-dependent half of D at one theta, for ancestral frequency pa:
// theta, lnG(theta), lnG(pa theta), lnG((1 - pa) theta).
struct ThetaSide {
    double theta, lg_theta, lg_pa_theta, lg_qa_theta;
};
ThetaSide theta_side(double theta, double pa);
// The same on a batch: the side's lnG arguments at theta into x (theta,
// pa theta, (1 - pa) theta), and the side from their values lg.
constexpr int theta_side_arguments = 3;
inline void gather_theta_side(double theta, double pa, double* x) {
    x[0] = theta;
    x[1] = pa * theta;
    x[2] = (1.0 - pa) * theta;
}
inline ThetaSide theta_side_of(double theta, const double* lg) { return {theta, lg[0], lg[1], lg[2]}; }

// The theta sides of n cells in batches through the kernels: theta[c] =
// exp(exponent[c]) (exponent = -(alpha + beta), so theta is theta_of's
// double), then the 3n lnG of one kernel call per batch. Cell c's ancestral
// frequency is pa[c * pa_step]: pa_step 0 for the cells of one locus, 1 for
// cells of different loci. Under the described kernels every side is the
// one theta_side gives.
void theta_sides(const BatchKernels& k, const double* exponent, const double* pa, std::size_t pa_step, std::size_t n,
                 ThetaSide* out);
// The cells a caller hands theta_sides at a time, for its own arrays.
constexpr std::size_t theta_side_batch = 64;

// Beta-density change D(theta1, theta0): the log ratio of the Beta densities
// of the population frequency p with parameters (theta1 pa, theta1 (1 - pa))
// and (theta0 pa, theta0 (1 - pa)), from the two sides and ln p, ln(1 - p).
double beta_density_change(const ThetaSide& t1, const ThetaSide& t0, double pa, double log_p, double log_1mp);
// The same with every term computed here; p is widened from float and
// 1 - p formed in double.
double beta_density_change(double theta1, double theta0, double pa, float p);

// Codominant partial log-likelihood S(theta) of one locus in one population:
// lnG(theta) - lnG(N + theta) + sum_k [lnG(q_k theta + c_k) - lnG(q_k theta)],
// the part of the Dirichlet-multinomial log-likelihood that depends on theta
// (the factorials are left out). The allele loop is bounded by the record's
// nb_alleles. When `cell` is not null it receives the terms in the cell
// layout of CurrentTerms. This is the described arithmetic one cell at a
// time; the chain computes the same terms on batches through its kernels:
double codominant_partial_loglik(const locus_data& r, const freq_data& q, double theta, double* cell = nullptr);
// - the arguments of the lnG terms at theta of a codominant cell whose N
//   and counts are set (the proposal's, or the current one's: the data are
//   the same) into x, in the order combine_partial_loglik reads their
//   values (theta; N + theta unless N = 0; then for each allele q_k theta
//   and, unless c_k = 0, q_k theta + c_k, since adding 0 changes no bit);
//   returns how many, and writes x up to one place past them;
std::size_t gather_partial_loglik(const double* cell, double theta, int nb_alleles, const double* q, double* x);
// - the lnG entries and S of a cell whose N and counts are set, from those
//   values; returns how many it read;
std::size_t combine_partial_loglik(double* cell, int nb_alleles, const double* lg);
// - the counts (and N) of record r copied into the cell as doubles.
void set_cell_counts(const locus_data& r, double* cell);
// S of a codominant cell summed again from the lnG terms it holds (after a
// frequency move replaced some), in the order codominant_partial_loglik
// adds them.
void refresh_partial_loglik(double* cell, int nb_alleles);
// A current codominant cell made current again after the record's counts
// changed (theta, the frequencies and N the same): only the terms of the
// counts are computed, in one batch of the state's kernel in b.
void refresh_cell_counts(const ChainState& s, const locus_data& r, const freq_data& q, double* cell,
                         const KernelBatch& b);

// The same terms summed over the cells one effect touches. The D sums add
// each cell's term to `start` in turn (R = R + D for every cell), so the
// caller passes the part of its ratio built so far. The S sums give L0, the
// sum at the current state, and L1, the sum at the proposal, each added from
// 0 cell by cell; both come from one pass over the cells.
struct PartialLoglikSums {
    double L0, L1;
};

// Where the pending terms of cell (i, j) lie among a locus move's.
inline double* pending_cell(const ChainState& s, const PendingTerms& p, int i, int j) {
    return p.cells + static_cast<std::size_t>(j) * static_cast<std::size_t>(s.terms.width[i]);
}

// Locus i, its effect moving to a1 (already stored): every population in
// order, the proposed terms kept in p.cells (locus_partial_logliks computes
// them in one batch of the state's kernels, in p.batch).
double add_locus_beta_density_changes(const ChainState& s, int i, double a1, double start, const PendingTerms& p);
PartialLoglikSums locus_partial_logliks(const ChainState& s, int i, double a1, const PendingTerms& p);

// The loci of a span of a move of the population effect of j to b1: D of
// each cell from the current side to the proposed one (its term 0), or S at
// both (L0 current as term 0, L1 proposed as term 1), the proposed terms
// kept in the span's pending cells. The terms of up to the span's batch
// room go through the state's kernels together. The move adds them over
// the loci that are not discarded in locus order.
void population_beta_density_changes(const ChainState& s, int j, double b1, const PopulationSpan& span);
void population_partial_logliks(const ChainState& s, int j, double b1, const PopulationSpan& span);

// The in-order step of a codominant locus move that changed S from
// removed = L0 to added = L1: log_likelihood = log_likelihood - L0 + L1 when
// it was accepted.
void fold_partial_logliks(ChainState& s, const MoveResult& r);

// An accepted move's pending terms become the current ones: a codominant
// move replaces whole cells, the others only their theta side.
void accept_locus_terms(ChainState& s, int i, const PendingTerms& p);
void accept_population_cell(ChainState& s, int i, int j, const double* pending);

}  // namespace tarnwick
