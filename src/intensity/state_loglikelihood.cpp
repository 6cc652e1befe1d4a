#include "intensity/state_loglikelihood.hpp"

#include "intensity/intensity_likelihood.hpp"
#include "intensity/intensity_values.hpp"

namespace tarnwick {

double band_intensity_state_loglikelihood(const ChainState& s) {
    double sum = 0.0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        for (int j = 0; j < s.J; ++j) {
            const locus_data& r = s.pop[j].locus[i];
            // The kept terms of the current state are the very doubles a
            // fresh computation gives; where none are kept, they are computed.
            const double* kept = current_values(s, i, j);
            const IntensityCell c = kept != nullptr ? IntensityCell() : intensity_cell(s, i, j);
            for (int k = 0; k < r.nb_ind; ++k) sum += kept != nullptr ? kept[k] : intensity_loglikelihood(c, r.intensity[k]);
        }
    }
    return sum;
}

}  // namespace tarnwick
