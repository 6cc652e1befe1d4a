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

}  // namespace tarnwick
