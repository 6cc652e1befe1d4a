#include "intensity/state_loglikelihood.hpp"

#include "model/intensity_values.hpp"

namespace tarnwick {

// The kept contributions of the current state are the very doubles a fresh
// computation gives, added here in the order of the full log-likelihood.
double band_intensity_state_loglikelihood(const ChainState& s, double start) {
    double sum = start;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        for (int j = 0; j < s.J; ++j) {
            const double* kept = current_values(s, i, j);
            const int n = s.pop[j].locus[i].nb_ind;
            for (int k = 0; k < n; ++k) sum += kept[k];
        }
    }
    return sum;
}

}  // namespace tarnwick
