// -median_start: each kept locus's mu and delta start at the median of its
// present bands; the others, and SNP codes, keep theirs.
#include "intensity/median_start.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/test_states.hpp"

namespace tarnwick {
namespace {

using test_states::DataKind;
using test_states::make_state;

// Writes `values` over locus i's intensities, population after population
// (3, 4 and 5 individuals), the rest missing.
void set_locus(ChainState& s, int i, const std::vector<float>& values) {
    std::size_t next = 0;
    for (int j = 0; j < s.J; ++j)
        for (float& x : s.pop[j].locus[i].intensity) x = next < values.size() ? values[next++] : -1.0f;
}

TEST(MedianStart, MuAndDeltaAtTheMedianOfThePresentBands) {
    ChainState s = make_state({DataKind::band_intensity, 6, 3, 5, false, -1});
    s.abscence_pc = 0.1f;
    s.mu.assign(s.I, 0.2);
    s.delta.assign(s.I, 0.2);
    // Absent (at or below the threshold) and missing values do not count;
    // an even count takes the upper median.
    set_locus(s, 0, {0.05f, 0.1f, 0.3f, -1.0f, 0.9f, 0.5f});
    set_locus(s, 1, {0.3f, 0.4f, 0.6f, 0.8f});
    set_locus(s, 2, {0.02f, 0.1f});  // no band present: keeps its start
    set_locus(s, 3, {1.0f, 1.0f, 0.4f});  // median at the top of the scale
    set_locus(s, 4, {0.7f});
    set_locus(s, 5, {0.6f});
    s.discarded_loci[4] = 1;
    start_at_median_bands(s);
    const double expected_mu[] = {static_cast<double>(0.5f), static_cast<double>(0.6f), 0.2,
                                  std::nextafter(1.0, 0.0), 0.2, static_cast<double>(0.6f)};
    for (int i = 0; i < s.I; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.mu[i], expected_mu[i]);
        EXPECT_EQ(s.delta[i], expected_mu[i]);
    }
}

TEST(MedianStart, SnpCodesKeepTheirStart) {
    ChainState s = make_state({DataKind::snp, 3, 3, 6, false, -1});
    s.mu.assign(s.I, 0.2);
    s.delta.assign(s.I, 0.2);
    start_at_median_bands(s);
    for (int i = 0; i < s.I; ++i) {
        EXPECT_EQ(s.mu[i], 0.2);
        EXPECT_EQ(s.delta[i], 0.2);
    }
}

}  // namespace
}  // namespace tarnwick
