// The fixed numbers of the priors and proposals the moves use, named once.
// Each is the very double the moves have always computed with (results are
// compared bit for bit), so its digits are written out here as they were,
// not derived from another constant.
#pragma once

namespace tarnwick {

// pi to the 15 digits of the Cauchy steps of mu and delta,
// tan(pi (u - 1/2)).
constexpr double cauchy_step_pi = 3.14159265358979;

// 2 pi, the double nearest to it: the normaliser of the normal proposal
// density of a new locus effect.
constexpr double two_pi = 6.283185307179586;

// The prior of delta: normal around mu with standard deviation mu / 10, so
// its log density holds (delta - mu)^2 times 10^2 = 100 (exactly, as a
// double) over 2 mu^2.
constexpr double delta_prior_sd_divisor = 10.0;
constexpr double delta_prior_precision_scale = delta_prior_sd_divisor * delta_prior_sd_divisor;

// The exponential prior of sigma1 and sigma2: mean 0.05.
constexpr double sigma_prior_mean = 0.05;

// The variance of the proposal of a new locus effect where the pilot
// estimate is not positive: the value it has before any pilot run.
constexpr double jump_fallback_variance = 5.0;

}  // namespace tarnwick
