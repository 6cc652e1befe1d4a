// Terms of the log acceptance ratios that several updates share.
#pragma once

#include <cmath>

#include "data/chain_state.hpp"

namespace tarnwick {

// Beta-density change D(theta1, theta0): the log ratio of the Beta densities
// of the population frequency p with parameters (theta1 pa, theta1 (1 - pa))
// and (theta0 pa, theta0 (1 - pa)). p is widened from float; 1 - p is formed
// in double.
double beta_density_change(double theta1, double theta0, double pa, float p);

// Codominant partial log-likelihood S(theta) of one locus in one population:
// lnG(theta) - lnG(N + theta) + sum_k [lnG(q_k theta + c_k) - lnG(q_k theta)],
// the part of the Dirichlet-multinomial log-likelihood that depends on theta
// (the factorials are left out). The allele loop is bounded by the record's
// nb_alleles.
double codominant_partial_loglik(const locus_data& r, const freq_data& q, double theta);

// theta = exp(-(alpha + beta)): precision of the population frequencies
// around the ancestral ones.
inline double theta_of(double alpha, double beta) { return std::exp(-(alpha + beta)); }

// The same terms summed over the cells one effect touches. The D sums add
// each cell's term to `start` in turn (R = R + D for every cell), so the
// caller passes the part of its ratio built so far; the S sums start at 0.
//
// Locus i, its effect moving from a0 to a1: every population in order.
double add_locus_beta_density_changes(const ChainState& s, int i, double a1, double a0,
                                      double start);
double locus_partial_loglik(const ChainState& s, int i, double a);
// Population j, its effect moving from b0 to b1: every locus that is not
// discarded, in order.
double add_population_beta_density_changes(const ChainState& s, int j, double b1, double b0,
                                           double start);
double population_partial_loglik(const ChainState& s, int j, double b);

}  // namespace tarnwick
