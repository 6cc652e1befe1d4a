// Simulation-based calibration of the whole chain at a high Fst, where the
// counted allele of most cells lies near 0 or 1.
//
// The population effects are held at beta 1 (population Fst 0.73, theta
// 0.37 at a neutral locus); every other parameter is drawn from the
// model's prior: a locus effect N(0, 1) with probability 1 / 11 (prior
// odds 10), else none; the ancestral frequency uniform; the population
// frequencies Beta(theta q, theta (1 - q)) in logarithms; Fis uniform on
// [0, 1]. The data of 20 individuals a cell come from them, and every move
// of the chain but that of the population effects runs from a fixed start
// (effects, jumps, ancestral frequencies, Fis, population frequencies),
// tuned between 20 blocks of 200 iterations as the pilot runs tune, the
// jumps proposing new effects from N(0, 1); 1 000 iterations of burn-in,
// then 19 draws one iteration in 100. The ranks of the true ancestral
// frequencies and of the true population frequencies among the draws are
// uniform when the chain samples the posterior. At theta (1 - q) below
// 0.05, as at every locus with q above 0.87 here, much of the prior lies
// closer to 1 than a float holds: the logit moves held in the float's range
// give 217 (ancestral) and 980 (population frequencies) on the dominant
// case, against 24 and 32. At a higher Fst the chain mixes the deep tails
// slowly: at beta 2 the ranks gather at both ends unless the chain runs
// far longer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/chain.hpp"
#include "engine/test_engine.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "intensity/intensity_updates.hpp"
#include "model/frequency_calibration.hpp"
#include "model/test_states.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

using namespace frequency_calibration;
using test_states::DataKind;

constexpr int loci = 6, populations = 4, individuals = 20;
constexpr double held_beta = 1.0;

struct Ranks {
    std::vector<double> ancestral, population;
};

void draw_truth_and_data(ChainState& s, DataKind kind, SimulationGenerator& gen, std::vector<double>& q,
                         std::vector<std::vector<double>>& x) {
    for (int j = 0; j < s.J; ++j) {
        s.beta[j] = held_beta;
        s.f[j] = gen.open_unit();
    }
    for (int i = 0; i < s.I; ++i) {
        const double alpha = gen.open_unit() < 1.0 / 11.0 ? gen.normal() : 0.0;
        q[i] = 1e-6 + (0.999999 - 1e-6) * gen.open_unit();
        for (int j = 0; j < s.J; ++j) {
            const double theta = theta_of(alpha, s.beta[j]);
            x[i][j] = gen.beta_logit(theta * q[i], theta * (1.0 - q[i]));
            const GenotypeLaw g = genotype_law(frequency_of_logit(x[i][j]), s.f[j]);
            locus_data& r = s.pop[j].locus[i];
            r.nb_ind = individuals;
            if (kind == DataKind::dominant) {
                r.nb_band = gen.binomial(individuals, g.P1 + g.P2);
            } else {
                r.intensity.assign(individuals, 0.0f);
                for (float& code : r.intensity) code = static_cast<float>(draw_genotype(g, gen));
            }
        }
    }
}

// The chain's start and proposal scales, as the driver sets them.
void start(ChainState& s) {
    for (int i = 0; i < s.I; ++i) {
        s.alpha[i] = 0.0;
        s.alpha_included[i] = 0;
        s.freq_ancestral[i] = 0.5;
        s.e_ancestral[i] = 0.2;
        s.var_prop_alpha[i] = 1.0;
        s.mean_alpha[i] = 0.0;
        s.var_alpha[i] = 1.0;
        for (int j = 0; j < s.J; ++j) {
            s.pop[j].locus[i].freq = 0.5f;
            s.e_freq[i][j] = s.logit_freq ? 1.0 : 0.2;
        }
    }
    for (int j = 0; j < s.J; ++j) {
        s.f[j] = 0.5;
        s.e_f[j] = 0.05;
    }
    s.prior_odds = 10.0;
    s.m1_prior_alpha = s.m2_prior_alpha = 0.0;
    s.sd_prior_alpha = 1.0;
    s.prior_fis_unif = true;
    s.prior_fis_lb = 0.0;
    s.prior_fis_hb = 1.0;
    test_states::rebuild_terms(s);
}

void iterate(ChainState& s, DataKind kind) {
    Engine& e = serial_engine();
    update_locus_effects(s, e, true);
    update_ancestral_freq(s, e);
    if (kind == DataKind::dominant) {
        update_f_random(s, e);
        update_freq(s, e);
    } else {
        update_f_intensity(s, e);
        update_freq_intensity(s, e);
    }
    jump_models(s, e);
}

Ranks calibrate(DataKind kind, bool logit, int replicates) {
    Ranks ranks;
    SimulationGenerator gen(6011);
    randgen.seed(20270104UL);
    for (int n = 0; n < replicates; ++n) {
        ChainState s = test_states::make_state({kind, loci, populations, 300u + n, false, -1});
        s.logit_freq = logit;
        std::vector<double> q(loci);
        std::vector<std::vector<double>> x(loci, std::vector<double>(populations));
        draw_truth_and_data(s, kind, gen, q, x);
        start(s);
        s.pilot_length = 200;
        for (int block = 0; block < 20; ++block) {
            reset_acceptance_counters(s);
            for (int t = 0; t < s.pilot_length; ++t) iterate(s, kind);
            tune_proposals(s);
        }
        for (int t = 0; t < 1000; ++t) iterate(s, kind);
        std::vector<int> below_q(loci, 0);
        std::vector<std::vector<int>> below_p(loci, std::vector<int>(populations, 0));
        for (int d = 0; d < kept_draws; ++d) {
            for (int t = 0; t < 100; ++t) iterate(s, kind);
            for (int i = 0; i < loci; ++i) {
                if (s.freq_ancestral[i] < q[i]) ++below_q[i];
                for (int j = 0; j < populations; ++j)
                    if (logit_of(s, s.pop[j].locus[i]) < x[i][j]) ++below_p[i][j];
            }
        }
        for (int i = 0; i < loci; ++i) {
            ranks.ancestral.push_back(below_q[i]);
            for (int j = 0; j < populations; ++j) ranks.population.push_back(below_p[i][j]);
        }
    }
    return ranks;
}

void report(const char* what, const std::vector<double>& ranks, bool calibrated) {
    const chi_square::Summary sum = chi_square::summarise(ranks, rank_edges);
    std::printf("    %-24s %5zu ranks, chi-square %8.2f; rank counts %s\n", what, ranks.size(), sum.statistic,
                sum.counts.c_str());
    if (calibrated) {
        EXPECT_LT(sum.statistic, quantiles::chi2_19_999) << what << ": rank counts " << sum.counts;
    } else {
        EXPECT_GT(sum.statistic, quantiles::chi2_19_999) << what << ": rank counts " << sum.counts;
    }
}

// -logit_freq must be calibrated; the window moves, held in [1e-6,
// 0.999999] under the prior cut there, must fail (so the check can see a
// sampler of another model).
TEST(HighFstCalibration, TheWholeChainIsCalibratedUnderLogitFrequencies) {
    struct Case {
        const char* name;
        DataKind kind;
        bool logit;
        int replicates;
    };
    const Case cases[] = {{"dominant, -logit_freq", DataKind::dominant, true, 100},
                          {"SNP codes, -logit_freq", DataKind::snp, true, 100},
                          {"dominant, window moves", DataKind::dominant, false, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::printf("  %s\n", c.name);
        const Ranks r = calibrate(c.kind, c.logit, c.replicates);
        report("ancestral frequencies", r.ancestral, c.logit);
        report("population frequencies", r.population, c.logit);
    }
}

}  // namespace
}  // namespace tarnwick
