// Likelihood of one individual's band intensity or SNP genotype code.
#pragma once

#include "data/chain_state.hpp"

namespace tarnwick {

// Log-likelihood contribution of value x of an individual at locus i in
// population j; 0 for a missing or unusable value.
double intensity_loglikelihood(const ChainState& s, float x, int i, int j);

// Cauchy density with location m and scale s at x (single precision).
float pi_norm(float x, float m, float s);

// Cauchy distribution function at abscence_pc, capped at 0.999999.
float pi_norm_cumulative(float abscence_pc, float m, float s);

// Two-term arctangent approximation.
float atan_66(float x);

}  // namespace tarnwick
