// -logit_freq: the population frequency of the dominant and matrix kinds
// held as its logit x = ln p - ln(1 - p) in double.
//
// Under Beta(theta pa, theta (1 - pa)) with theta pa or theta (1 - pa)
// small, much of the prior's mass lies where a float frequency cannot
// follow: below its smallest normal value (a rare counted allele) or closer
// to 1 than 6e-8 (the counted allele near fixation, at a high Fst). The
// logit holds both tails, and ln p and ln(1 - p) are formed from it
// without a 1 - p of a number near 1; the band and genotype probabilities
// are taken in logarithms from them. The float freq of the cell is then
// the frequency rounded for the printouts (0 or 1 in the far tails), and
// no likelihood reads it.
#pragma once

#include <cmath>

#include "model/chain_state.hpp"

namespace tarnwick {

// ln p and ln(1 - p) of a frequency.
struct FrequencySides {
    double log_p, log_1mp;
};

// From the logit, each side with the relative precision of a double
// however far out x lies: ln p = x - ln(1 + e^x) = -ln(1 + e^-x).
inline FrequencySides frequency_sides(double x) {
    if (x >= 0.0) {
        const double t = std::log1p(std::exp(-x));
        return {-t, -x - t};
    }
    const double t = std::log1p(std::exp(x));
    return {x - t, -t};
}

// The two sides and p and 1 - p themselves, from one exponential: for
// x >= 0, t = e^-x, p = 1 / (1 + t), 1 - p = t / (1 + t) (the mirror image
// below 0), each with a double's relative precision.
// frequency_pair gives p and 1 - p alone, for sides already known.
struct FrequencyForms {
    double log_p, log_1mp, p, q;  // q = 1 - p
};
inline FrequencyForms frequency_forms(double x) {
    if (x >= 0.0) {
        const double t = std::exp(-x);
        const double l = std::log1p(t);
        const double p = 1.0 / (1.0 + t);
        return {-l, -x - l, p, t * p};
    }
    const double t = std::exp(x);
    const double l = std::log1p(t);
    const double q = 1.0 / (1.0 + t);
    return {x - l, -l, t * q, q};
}
inline FrequencyForms frequency_pair(double x, const FrequencySides& f) {
    if (x >= 0.0) {
        const double t = std::exp(-x);
        const double p = 1.0 / (1.0 + t);
        return {f.log_p, f.log_1mp, p, t * p};
    }
    const double t = std::exp(x);
    const double q = 1.0 / (1.0 + t);
    return {f.log_p, f.log_1mp, t * q, q};
}

// The frequency as printed: p rounded to a float.
inline float printed_frequency(const FrequencySides& f) { return static_cast<float>(std::exp(f.log_p)); }

// A cell's frequency set from its logit: the logit and its printed value.
inline void set_frequency_logit(locus_data& r, double x) {
    r.logit = x;
    r.freq = printed_frequency(frequency_sides(x));
}

// Every population frequency of a dominant or matrix-kind state taken as
// the logit of its float, 1 - p formed in double: the start of a run
// under -logit_freq (and of a state built by hand).
void hold_frequencies_as_logits(ChainState& s);

// ln(1 - e^l) for l < 0, accurate at both ends.
inline double log_one_minus_exp(double l) {
    return l > -0.6931471805599453 ? std::log(-std::expm1(l)) : std::log1p(-std::exp(l));
}

// Band probability of a dominant marker, P = p^2 + 2p(1-p)(1-F) + F p(1-p),
// in logarithms from the two sides: P = p (p + (2 - F)(1 - p)) and
// 1 - P = (1 - p)((1 - p) + F p).
struct LogBand {
    double log_P, log_1mP;
};
LogBand log_band_probability(const FrequencyForms& f, double F);
// The same with its two logs taken by the kernels k in one call.
LogBand log_band_probability(const BatchKernels& k, const FrequencyForms& f, double F);

// ln of the three genotype probabilities of an individual of a population
// with frequency p and inbreeding coefficient F: no copy of the counted
// allele (1 - p)((1 - p) + F p), one 2p(1 - p)(1 - F), two p (p + F(1 - p)).
struct LogGenotypes {
    double log_P0, log_P1, log_P2;
};
LogGenotypes log_genotype_probabilities(const FrequencyForms& f, double F);
// The same with its three logs taken by the kernels k in one call.
LogGenotypes log_genotype_probabilities(const BatchKernels& k, const FrequencyForms& f, double F);

}  // namespace tarnwick
