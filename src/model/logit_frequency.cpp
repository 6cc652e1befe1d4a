#include "model/logit_frequency.hpp"

namespace tarnwick {

void hold_frequencies_as_logits(ChainState& s) {
    if (is_codominant(s)) return;
    for (int j = 0; j < s.J; ++j)
        for (locus_data& r : s.pop[j].locus) {
            const double p = r.freq;
            r.logit = std::log(p) - std::log(1.0 - p);
        }
}

LogBand log_band_probability(const FrequencySides& f, double F) {
    const double p = std::exp(f.log_p);
    const double q = std::exp(f.log_1mp);
    return {f.log_p + std::log(p + (2.0 - F) * q), f.log_1mp + std::log(q + F * p)};
}

LogGenotypes log_genotype_probabilities(const FrequencySides& f, double F) {
    const double p = std::exp(f.log_p);
    const double q = std::exp(f.log_1mp);
    return {f.log_1mp + std::log(q + F * p), 0.6931471805599453 + f.log_p + f.log_1mp + std::log(1.0 - F),
            f.log_p + std::log(p + F * q)};
}

}  // namespace tarnwick
