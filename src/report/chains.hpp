// Several chains of the same model on the same data, compared: the
// diagnostics of Vehtari, Gelman, Simpson, Carpenter and Buerkner (2021),
// "Rank-normalization, folding, and localization: an improved R-hat for
// assessing convergence of MCMC", Bayesian Analysis 16(2).
//
// Each chain is split into halves (the middle draw of an odd length is
// dropped), so that a chain that drifts disagrees with itself. Then
//   - R-hat is the larger of the classic potential scale reduction of the
//     rank-normalised split chains and of the folded draws
//     |x - median of all draws|, split and rank-normalised in turn: it sees
//     chains that differ in location and chains that differ in scale;
//   - the bulk effective sample size is that of the rank-normalised split
//     chains, from their autocorrelations pooled over chains (Geyer's
//     initial positive sequence made monotone, as Stan computes it);
//   - the tail effective sample size is the smaller of those of the
//     indicators x <= q5 and x <= q95, the 5 % and 95 % quantiles of all
//     draws.
// Rank normalisation: with r the average rank of a draw among all S draws,
// z = Phi^-1((r - 3/8) / (S + 1/4)).
#pragma once

#include <cstddef>
#include <vector>

namespace tarnwick {

using Chains = std::vector<std::vector<double>>;  // chains[m][draw], all of one length

// Phi^-1(p) for p in (0, 1): Acklam's rational approximation, then one
// Halley step on erfc, which brings it to double precision.
double normal_quantile(double p);

// The halves of each chain.
Chains split_chains(const Chains& chains);

// Every draw replaced by the normal score of its rank among all draws.
Chains rank_normalise(const Chains& chains);

// |x - median of all draws|.
Chains fold(const Chains& chains);

// The classic R-hat, sqrt(var+ / W) with W the mean within-chain variance
// and var+ = (N - 1) / N W + B / N. NaN when W is 0.
double basic_rhat(const Chains& chains);

// The effective sample size of the pooled draws. NaN when the draws do not
// vary or the chains are shorter than 4.
double basic_ess(const Chains& chains);

struct ChainDiagnostics {
    double rhat = 0.0;      // rank-normalised split R-hat, folded included
    double ess_bulk = 0.0;
    double ess_tail = 0.0;
};

// The three diagnostics of one quantity over at least two chains of equal
// length.
ChainDiagnostics diagnose_chains(const Chains& chains);

constexpr double max_rhat = 1.01;

}  // namespace tarnwick
