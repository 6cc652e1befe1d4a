// The population-frequency moves of the dominant kind under simulation-based
// calibration (model/frequency_calibration.hpp): band counts of 20
// individuals a cell, 80 loci of each prior in 8 populations.
//
// The logit-scale moves must be calibrated for common and rare alleles
// alike. The window moves, held in [1e-6, 0.999999] under the prior cut
// there without renormalising it, must be calibrated for the common allele
// and fail on the rare and near-fixed ones: the failure shows that the check can see a
// sampler that fits another model.
#include <gtest/gtest.h>

#include <vector>

#include "engine/test_engine.hpp"
#include "genotype/MHupdates.hpp"
#include "model/frequency_calibration.hpp"
#include "model/test_states.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

using namespace frequency_calibration;

// An individual shows the band unless it carries no copy of the allele.
void simulate_bands(ChainState& s, int i, int j, double p, SimulationGenerator& gen) {
    const GenotypeLaw g = genotype_law(p, s.f[j]);
    locus_data& r = s.pop[j].locus[i];
    r.nb_ind = 20;
    r.nb_band = gen.binomial(r.nb_ind, g.P1 + g.P2);
}

TEST(DominantFrequencyCalibration, LogitMovesAreCalibratedAndWindowMovesFailOnRareAlleles) {
    struct Sampler {
        const char* name;
        bool logit;
        std::vector<bool> calibrated;  // by prior case: common, rare, very rare, near and nearer fixation
    };
    const Sampler samplers[] = {{"logit-scale moves", true, {true, true, true, true, true}},
                                {"window moves", false, {true, false, false, false, false}}};
    for (const Sampler& m : samplers) {
        SCOPED_TRACE(m.name);
        randgen.seed(20261221UL);
        ChainState s = test_states::make_state({test_states::DataKind::dominant, 400, 8, 91, false, -1});
        s.logit_freq = m.logit;
        expect_calibration(truth_ranks(s, serial_engine(), update_freq, simulate_bands, 4057), m.calibrated);
    }
}

}  // namespace
}  // namespace tarnwick
