// The population-frequency moves of the SNP-matrix and band-intensity kinds
// under simulation-based calibration (model/frequency_calibration.hpp):
// 16 to 23 individuals a cell, one in ten missing, 80 loci of each prior in
// 8 populations.
//
// The logit-scale moves must be calibrated for common and rare alleles
// alike. The window moves, held in [1e-6, 0.999999] under the prior cut
// there without renormalising it, must be calibrated for the common allele
// and fail on the rare and near-fixed ones: the failure shows that the check can see a
// sampler that fits another model.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/test_engine.hpp"
#include "intensity/intensity_fixture.hpp"
#include "intensity/intensity_updates.hpp"
#include "model/frequency_calibration.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

using namespace frequency_calibration;

constexpr float missing = -1.0f;

// A SNP code counts the copies of the allele of frequency p.
void simulate_codes(ChainState& s, int i, int j, double p, SimulationGenerator& gen) {
    const GenotypeLaw g = genotype_law(p, s.f[j]);
    for (float& x : s.pop[j].locus[i].intensity)
        x = gen.open_unit() < 0.1 ? missing : static_cast<float>(draw_genotype(g, gen));
}

// Band intensities: an individual without the band shows a value at or
// below the threshold; a heterozygote one from the Cauchy law around mu, a
// band homozygote one from that around mu + delta, each cut at the
// threshold (drawn again until above it).
double cauchy_above(double m, double scale, double threshold, SimulationGenerator& gen) {
    for (;;) {
        const double x = m + scale * std::tan(3.141592653589793 * (gen.open_unit() - 0.5));
        if (x > threshold) return x;
    }
}

void simulate_intensities(ChainState& s, int i, int j, double p, SimulationGenerator& gen) {
    // Overlapping components: the genotype of a band is often in doubt.
    s.mu[i] = 0.45;
    s.delta[i] = 0.3;
    s.sigma1[i] = 0.08;
    s.sigma2[i] = 0.08;
    const double threshold = s.abscence_pc;
    const GenotypeLaw g = genotype_law(p, s.f[j]);
    for (float& x : s.pop[j].locus[i].intensity) {
        if (gen.open_unit() < 0.1) {
            x = missing;
            continue;
        }
        switch (draw_genotype(g, gen)) {
            case 0: x = static_cast<float>(threshold * gen.open_unit()); break;
            case 1: x = static_cast<float>(cauchy_above(s.mu[i], s.sigma1[i], threshold, gen)); break;
            default: x = static_cast<float>(cauchy_above(s.mu[i] + s.delta[i], s.sigma2[i], threshold, gen)); break;
        }
    }
}

TEST(MatrixFrequencyCalibration, LogitMovesAreCalibratedAndWindowMovesFailOnRareAlleles) {
    struct Case {
        const char* name;
        bool snp;
        CellSimulator simulate;
        bool logit;
        std::vector<bool> calibrated;  // by prior case: common, rare, very rare, near and nearer fixation
    };
    const Case cases[] = {
        {"SNP codes, logit-scale moves", true, simulate_codes, true, {true, true, true, true, true}},
        {"SNP codes, window moves", true, simulate_codes, false, {true, false, false, false, false}},
        {"band intensities, logit-scale moves", false, simulate_intensities, true, {true, true, true, true, true}},
        {"band intensities, window moves", false, simulate_intensities, false, {true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        randgen.seed(20261221UL);
        ChainState s = testing_intensity::make_state(400, 8, 16, c.snp, 93);
        s.logit_freq = c.logit;
        expect_calibration(truth_ranks(s, serial_engine(), update_freq_intensity, c.simulate, 4058), c.calibrated);
    }
}

}  // namespace
}  // namespace tarnwick
