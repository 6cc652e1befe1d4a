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
#include "model/logit_frequency.hpp"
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

// Fis of the matrix kinds under simulation-based calibration, the
// frequencies free: each population's Fis is drawn from its flat prior on
// [0, 1], the frequencies of its 20 loci from Beta(6, 14) (a common allele:
// the window moves are calibrated there), the data from both, and the
// frequency and Fis moves run from Fis 0.5 with every other parameter at
// its truth; the rank of the true Fis among 19 draws kept one sweep in 20
// is uniform when the two moves sample the joint posterior. 480
// populations a case (60 states of 8): a data term taken at half its
// weight in the Fis move gives 56 to 65 (at 0.8 of it, 22 to 28, unseen).
TEST(MatrixFisCalibration, FisIsCalibratedWithTheFrequenciesFree) {
    struct Case {
        const char* name;
        bool snp, logit;
        CellSimulator simulate;
    };
    const Case cases[] = {
        {"band intensities, window moves", false, false, simulate_intensities},
        {"band intensities, logit-scale moves", false, true, simulate_intensities},
        {"SNP codes, window moves", true, false, simulate_codes},
    };
    constexpr int states = 60, loci = 20, populations = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        randgen.seed(20270103UL);
        SimulationGenerator gen(4059);
        std::vector<double> ranks;
        for (int b = 0; b < states; ++b) {
            ChainState s = testing_intensity::make_state(loci, populations, 16, c.snp, 94 + b);
            s.logit_freq = c.logit;
            std::vector<double> truth(populations);
            for (int j = 0; j < populations; ++j) {
                truth[j] = gen.open_unit();
                s.beta[j] = 0.0;
                s.f[j] = truth[j];  // the data's Fis
            }
            for (int i = 0; i < loci; ++i) {
                s.alpha[i] = -std::log(20.0);
                s.freq_ancestral[i] = 0.3;
                for (int j = 0; j < populations; ++j) {
                    c.simulate(s, i, j, frequency_of_logit(gen.beta_logit(6.0, 14.0)), gen);
                    s.pop[j].locus[i].freq = 0.3f;
                    s.e_freq[i][j] = c.logit ? 1.0 : 0.2;
                }
            }
            for (int j = 0; j < populations; ++j) {
                s.f[j] = 0.5;
                s.e_f[j] = 0.05;
            }
            if (s.logit_freq) hold_frequencies_as_logits(s);
            if (!setup_current_terms(s)) std::abort();
            s.log_likelihood = allelecount_loglikelihood(s);
            const auto sweep = [&] {
                update_freq_intensity(s, serial_engine());
                update_f_intensity(s, serial_engine());
            };
            for (int block = 0; block < tuning_blocks; ++block) {
                const std::vector<double> before = s.acc_f;
                for (int t = 0; t < block_length; ++t) sweep();
                for (int j = 0; j < populations; ++j) {
                    const double rate = (s.acc_f[j] - before[j]) / block_length;
                    if (rate > 0.5) s.e_f[j] *= 1.5;
                    if (rate < 0.3) s.e_f[j] /= 1.5;
                }
            }
            for (int t = 0; t < burn_in; ++t) sweep();
            std::vector<int> below(populations, 0);
            for (int d = 0; d < kept_draws; ++d) {
                for (int t = 0; t < thin; ++t) sweep();
                for (int j = 0; j < populations; ++j)
                    if (s.f[j] < truth[j]) ++below[j];
            }
            for (int j = 0; j < populations; ++j) ranks.push_back(below[j]);
        }
        const chi_square::Summary sum = chi_square::summarise(ranks, rank_edges);
        std::printf("    %-40s %4zu populations, chi-square %7.2f; rank counts %s\n", c.name, ranks.size(),
                    sum.statistic, sum.counts.c_str());
        EXPECT_LT(sum.statistic, quantiles::chi2_19_999) << "rank counts " << sum.counts;
    }
}

}  // namespace
}  // namespace tarnwick
