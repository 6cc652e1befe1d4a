/*
 * Turns stored float frequencies into logits, and forms band and genotype log probabilities by
 * adding the side logs already held to the logs of the remaining factors, taken in one kernel
 * call.
 */
#include "model/logit_frequency.hpp"

namespace tarnwick {

void hold_frequencies_as_logits(ChainState& s) {
    if (kind_traits(s.kind).allele_counts) return;
    for (int j = 0; j < s.J; ++j)
        for (locus_data& r : s.pop[j].locus) {
            // A freq of exactly 0 or 1 gives an infinite logit.
            const double p = r.freq;
            r.logit = std::log(p) - std::log(1.0 - p);
        }
}

LogBand log_band_probability(const FrequencyForms& f, double F) {
    return log_band_probability(described_kernels(), f, F);
}

LogBand log_band_probability(const BatchKernels& k, const FrequencyForms& f, double F) {
    const double x[2] = {f.p + (2.0 - F) * f.q, f.q + F * f.p};
    double l[2];
    k.log(x, l, 2);
    return {f.log_p + l[0], f.log_1mp + l[1]};
}

LogGenotypes log_genotype_probabilities(const FrequencyForms& f, double F) {
    return log_genotype_probabilities(described_kernels(), f, F);
}

LogGenotypes log_genotype_probabilities(const BatchKernels& k, const FrequencyForms& f, double F) {
    // At F = 1 the middle factor is 0, whose std::log makes log_P1 minus infinity.
    const double x[3] = {f.q + F * f.p, 1.0 - F, f.p + F * f.q};
    double l[3];
    k.log(x, l, 3);
    return {f.log_1mp + l[0], 0.6931471805599453 + f.log_p + f.log_1mp + l[1], f.log_p + l[2]};
}

}  // namespace tarnwick
