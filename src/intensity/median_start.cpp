#include "intensity/median_start.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

// The largest double below 1: mu and delta live in open intervals that end
// at 1, and a locus whose median band is its largest one would start on the
// edge.
const double below_one = std::nextafter(1.0, 0.0);

}  // namespace

void start_at_median_bands(ChainState& s) {
    if (s.kind != DataKind::band_intensity) return;
    const double threshold = static_cast<double>(s.abscence_pc);
    std::vector<double> present;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        present.clear();
        for (int j = 0; j < s.J; ++j) {
            const locus_data& r = s.pop[j].locus[i];
            for (int k = 0; k < r.nb_ind; ++k) {
                const double x = static_cast<double>(r.intensity[k]);
                if (x >= 0.0 && x > threshold) present.push_back(x);
            }
        }
        if (present.empty()) continue;
        const auto middle = present.begin() + static_cast<std::ptrdiff_t>(present.size() / 2);
        std::nth_element(present.begin(), middle, present.end());
        s.mu[i] = std::min(*middle, below_one);
        s.delta[i] = s.mu[i];
    }
}

}  // namespace tarnwick
