#include "model/logit_frequency.hpp"

namespace tarnwick {

void hold_frequencies_as_logits(ChainState& s) {
    if (kind_traits(s.kind).allele_counts) return;
    for (int j = 0; j < s.J; ++j)
        for (locus_data& r : s.pop[j].locus) {
            const double p = r.freq;
            r.logit = std::log(p) - std::log(1.0 - p);
        }
}

LogBand log_band_probability(const FrequencyForms& f, double F) {
    return {f.log_p + std::log(f.p + (2.0 - F) * f.q), f.log_1mp + std::log(f.q + F * f.p)};
}

LogGenotypes log_genotype_probabilities(const FrequencyForms& f, double F) {
    return {f.log_1mp + std::log(f.q + F * f.p), 0.6931471805599453 + f.log_p + f.log_1mp + std::log(1.0 - F),
            f.log_p + std::log(f.p + F * f.q)};
}

}  // namespace tarnwick
