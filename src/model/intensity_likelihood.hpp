// Likelihood of one individual's band intensity or SNP genotype code.
//
// The roundings are part of the model's arithmetic: every float variable is
// a deliberate rounding to single precision, and values are widened to
// double exactly where a double step is wanted. Each step gets its own float
// variable so that no wider intermediate survives. The functions evaluated
// once per value are defined here, inline, for the loops over individuals.
#pragma once

#include <cmath>

#include "model/chain_state.hpp"

namespace tarnwick {

// 1 / pi, to the digits the model uses.
constexpr double one_over_pi = 0.318309886183791;

// Log-likelihood contribution of value x of an individual at locus i in
// population j; 0 for a missing or unusable value.
double intensity_loglikelihood(const ChainState& s, float x, int i, int j);

// What the values of one locus in one population share, computed once for
// all of them: the logarithms of the genotype probabilities that a value at
// or below the threshold (SNP: each code) contributes, and for the values
// above it the two Cauchy components and their truncation at the
// threshold. The contribution of a value is then the same double as
// intensity_loglikelihood gives.
struct IntensityCell {
    bool snp = false;
    float threshold = 0.0f;
    double log_P[3] = {0.0, 0.0, 0.0};  // ln P0, ln P1, ln P2; ln P1 and ln P2 for SNP codes only
    float P1 = 0.0f, P2 = 0.0f;                       // the rest: intensities only
    float m1 = 0.0f, s1 = 0.0f, m2 = 0.0f, s2 = 0.0f;
    float above1 = 0.0f, above2 = 0.0f;               // 1 - distribution function at the threshold
};
IntensityCell intensity_cell(const ChainState& s, int i, int j);
// A SNP cell (not under -logit_freq) in two halves, for a move that takes
// its logs with others: the three genotype probabilities as the floats they
// are, then the cell from their logs (of the widened floats).
void snp_genotype_probabilities(const ChainState& s, int i, int j, float* P);
IntensityCell snp_cell_of(const ChainState& s, const double* log_P);
inline double intensity_loglikelihood(const IntensityCell& c, float x);

// Cauchy density 1 / (pi s (1 + z^2)) with location m and scale s at x,
// z = (x - m) / s; single precision except the final division by pi's
// reciprocal, done in double.
inline float pi_norm(float x, float m, float s) {
    const float diff = x - m;
    const float z = diff / s;
    const float z_sq = z * z;
    const float one_plus = 1.0f + z_sq;
    const float d = one_plus * s;
    return static_cast<float>(one_over_pi / static_cast<double>(d));
}

// Cauchy distribution function at abscence_pc, capped at 0.999999.
float pi_norm_cumulative(float abscence_pc, float m, float s);

// Two-term arctangent approximation.
float atan_66(float x);

namespace detail {

// Density of one Cauchy component truncated to the range above the
// threshold, times the probability of its genotype (all single precision);
// `above` is 1 - its distribution function at the threshold.
inline float truncated_component(float x, float m, float s, float P, float above) {
    const float density = pi_norm(x, m, s);
    const float weighted = density * P;
    const float component = weighted / above;
    return component;
}

}  // namespace detail

// The contribution of a SNP code: 0, 1 and 2 count the copies of the allele
// whose frequency is freq; any other value (missing included) gives 0. The
// code is looked up rather than tested against 0, 1 and 2 in turn, so that
// the codes of a population do not each cost a mispredicted branch.
inline double snp_code_loglikelihood(const IntensityCell& c, float x) {
    if (!(x >= 0.0f && x <= 2.0f)) return 0.0;
    const int code = static_cast<int>(x);
    return static_cast<float>(code) == x ? c.log_P[code] : 0.0;
}

// The contribution of a band intensity: 0 when missing (negative, or not a
// number), ln P0 at or below the threshold (the band counts as absent),
// otherwise the log of the two truncated Cauchy components weighted by their
// genotype probabilities.
// A value above the threshold: the sum of the two components, whose log is
// its contribution.
inline bool above_threshold(const IntensityCell& c, float x) { return x >= 0.0f && !(x <= c.threshold); }
inline double band_intensity_total(const IntensityCell& c, float x) {
    const float A = detail::truncated_component(x, c.m1, c.s1, c.P1, c.above1);
    const float B = detail::truncated_component(x, c.m2, c.s2, c.P2, c.above2);
    const float total = B + A;
    return static_cast<double>(total);
}
inline double band_intensity_loglikelihood(const IntensityCell& c, float x) {
    if (!(x >= 0.0f)) return 0.0;
    if (x <= c.threshold) return c.log_P[0];
    return std::log(band_intensity_total(c, x));
}

inline double intensity_loglikelihood(const IntensityCell& c, float x) {
    return c.snp ? snp_code_loglikelihood(c, x) : band_intensity_loglikelihood(c, x);
}

}  // namespace tarnwick
