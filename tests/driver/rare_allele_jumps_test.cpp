// The jumps of -logit_freq at loci whose counted allele is rare move the
// population frequencies with the effect (tail_logit_map). Two things to
// hold: the chain still samples the right law (with no data, the priors:
// the model shares, the effect's N(0, 1) and the Beta frequencies around the
// ancestral one), and it moves between the models at a locus whose allele
// was seen once, where jumps that keep the frequencies stay in one model.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/test_engine.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/chain_stats.hpp"
#include "intensity/intensity_updates.hpp"
#include "model/logit_frequency.hpp"
#include "model/proposal.hpp"
#include "model/test_states.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

using chain_stats::batch_mean;
using test_states::DataKind;
using test_states::make_state;

// psi(x) for x > 0: the recurrence up to 6, then the asymptotic series.
double digamma(double x) {
    double shift = 0.0;
    while (x < 6.0) {
        shift -= 1.0 / x;
        x += 1.0;
    }
    const double x2 = 1.0 / (x * x);
    return shift + std::log(x) - 0.5 / x - x2 * (1.0 / 12 - x2 * (1.0 / 120 - x2 / 252));
}

// One sweep of the moves that touch a locus's frequencies and effect.
void sweep(ChainState& s, Engine& e, DataKind kind) {
    update_locus_effects(s, e, true);
    if (kind == DataKind::dominant) {
        update_freq(s, e);
    } else {
        update_freq_intensity(s, e);
    }
    jump_models(s, e);
}

class RareAlleleJumpsTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(8088UL); }
};

// No data: the target is the prior. theta 40 at alpha 0 and ancestral
// frequency 0.1 (theta q = 4, far from the float's bound at any likely
// alpha), prior odds 2 and a jump proposal N(0.5, 2.5) unlike the prior, so
// that the model term, the map's Jacobian and the Beta terms all count: a
// Jacobian left out, or taken at the mapped frequency alone, moves the
// share and the moments by many standard errors.
TEST_F(RareAlleleJumpsTest, JumpsMovingTheFrequenciesSampleThePriors) {
    const double theta0 = 40.0, q = 0.1, prior_odds = 2.0;
    // E[ln p] under the prior: alpha 0 in the neutral share, N(0, 1) otherwise.
    const auto m = [&](double alpha) {
        const double theta = theta0 * std::exp(-alpha);
        return digamma(theta * q) - digamma(theta);
    };
    double with_effect = 0.0;
    for (int k = 0; k < 8000; ++k) {
        const double a = -8.0 + 16.0 * (k + 0.5) / 8000;
        with_effect += m(a) * std::exp(-a * a / 2.0) / std::sqrt(2.0 * M_PI) * (16.0 / 8000);
    }
    const double share = 1.0 / (1.0 + prior_odds);
    const double log_p_target = (1.0 - share) * m(0.0) + share * with_effect;

    // The mirror image: the counted allele near fixation, ancestral
    // frequency 0.9, the jumps moving the upper tail; E[ln(1 - p)] is the
    // same target.
    for (const char tail : {jump_tail_lower, jump_tail_upper})
    for (DataKind kind : {DataKind::dominant, DataKind::snp, DataKind::band_intensity}) {
        const bool upper = tail == jump_tail_upper;
        SCOPED_TRACE(std::string(test_states::kind_name(kind)) + (upper ? ", upper tail" : ", lower tail"));
        ChainState s = make_state({kind, 6, 4, 63, /*no_data=*/true});
        s.logit_freq = true;
        s.jump_moves_freq.assign(s.I, tail);
        s.prior_odds = prior_odds;
        s.mean_alpha.assign(s.I, 0.5);
        s.var_alpha.assign(s.I, 2.5);
        s.alpha.assign(s.I, 0.0);
        s.alpha_included.assign(s.I, 0);
        s.beta.assign(s.J, -std::log(theta0));
        s.freq_ancestral.assign(s.I, upper ? 1.0 - q : q);
        for (auto& row : s.e_freq) row.assign(row.size(), 1.0);
        for (pop_data& p : s.pop)
            for (locus_data& r : p.locus) r.freq = upper ? 0.9f : 0.1f;
        test_states::rebuild_terms(s);

        const int burn = 500, sweeps = 30000;
        std::vector<std::vector<double>> included(s.I, std::vector<double>(sweeps));
        std::vector<std::vector<double>> effects(s.I);
        std::vector<std::vector<double>> log_p(s.I * s.J, std::vector<double>(sweeps));
        for (int n = 0; n < burn + sweeps; ++n) {
            sweep(s, serial_engine(), kind);
            if (n < burn) continue;
            for (int i = 0; i < s.I; ++i) {
                included[i][n - burn] = s.alpha_included[i];
                if (s.alpha_included[i]) effects[i].push_back(s.alpha[i]);
                for (int j = 0; j < s.J; ++j) {
                    const FrequencySides f = frequency_sides(s.pop[j].locus[i].logit);
                    log_p[i * s.J + j][n - burn] = upper ? f.log_1mp : f.log_p;
                }
            }
        }
        const auto identity = [](double v) { return v; };
        const auto in_model = batch_mean(included, identity);
        EXPECT_NEAR(in_model.mean, share, 4.0 * in_model.se) << "se " << in_model.se;
        EXPECT_LT(in_model.se, 0.01);
        const auto effect_mean = batch_mean(effects, identity);
        const auto effect_var = batch_mean(effects, [](double a) { return a * a; });
        EXPECT_NEAR(effect_mean.mean, 0.0, 4.0 * effect_mean.se) << "se " << effect_mean.se;
        EXPECT_NEAR(effect_var.mean, 1.0, 4.0 * effect_var.se) << "se " << effect_var.se;
        const auto mean_log_p = batch_mean(log_p, identity);
        EXPECT_NEAR(mean_log_p.mean, log_p_target, 4.0 * mean_log_p.se) << "se " << mean_log_p.se;
    }
}

// With data: the jumps that keep the frequencies and those that move them
// are two kernels of the same target, so the share of the model with an
// effect and E[ln p] of a population seen with one copy must agree. One
// locus, three populations, ancestral frequency 0.1, Fst 0.05, Fis 0: the
// allele common in population 0 (6 bands in 20 individuals, or two
// heterozygotes in 3), seen once in population 1 (1 band in 20, or one
// heterozygote in 4), whose frequency lies mostly below q where the jumps
// move it, and absent from population 2; the effect, frequency and jump
// moves. This checks the data term and the Beta terms of the moving jump
// together, which the prior (no data) cannot.
TEST_F(RareAlleleJumpsTest, MovingAndKeepingTheFrequenciesSampleTheSamePosterior) {
    for (DataKind kind : {DataKind::dominant, DataKind::snp}) {
        SCOPED_TRACE(test_states::kind_name(kind));
        chain_stats::Estimate share[2], log_p[2];
        for (int moving = 0; moving < 2; ++moving) {
            randgen.seed(8090UL + moving);
            ChainState s = make_state({kind, 1, 3, 65, false});
            for (int j = 0; j < s.J; ++j) {
                locus_data& r = s.pop[j].locus[0];
                if (kind == DataKind::dominant) {
                    r.nb_ind = 20;
                    r.nb_band = j == 0 ? 6 : j == 1 ? 1 : 0;
                } else {
                    r.intensity.assign(r.intensity.size(), 0.0f);
                    if (j == 0) r.intensity[0] = r.intensity[1] = 1.0f;
                    if (j == 1) r.intensity[0] = 1.0f;
                }
                r.freq = 0.1f;
            }
            s.f.assign(s.J, 0.0);
            s.logit_freq = true;
            s.jump_moves_freq.assign(s.I, static_cast<char>(moving));
            s.prior_odds = 2.0;
            s.mean_alpha.assign(s.I, 0.0);
            s.var_alpha.assign(s.I, 1.0);
            s.alpha.assign(s.I, 0.0);
            s.alpha_included.assign(s.I, 0);
            s.beta.assign(s.J, std::log(0.05 / 0.95));
            s.freq_ancestral.assign(s.I, 0.1);
            for (auto& row : s.e_freq) row.assign(row.size(), 2.0);
            test_states::rebuild_terms(s);
            const int burn = 2000, sweeps = 300000;
            std::vector<std::vector<double>> included(1, std::vector<double>(sweeps));
            std::vector<std::vector<double>> logs(1, std::vector<double>(sweeps));
            for (int n = 0; n < burn + sweeps; ++n) {
                sweep(s, serial_engine(), kind);
                if (n < burn) continue;
                included[0][n - burn] = s.alpha_included[0];
                logs[0][n - burn] = frequency_sides(s.pop[1].locus[0].logit).log_p;
            }
            const auto identity = [](double v) { return v; };
            share[moving] = batch_mean(included, identity);
            log_p[moving] = batch_mean(logs, identity);
        }
        const auto apart = [](const chain_stats::Estimate& a, const chain_stats::Estimate& b) {
            return std::fabs(a.mean - b.mean) / std::sqrt(a.se * a.se + b.se * b.se);
        };
        EXPECT_LT(apart(share[0], share[1]), 4.0) << "kept " << share[0].mean << " +- " << share[0].se << ", moved "
                                                  << share[1].mean << " +- " << share[1].se;
        EXPECT_LT(apart(log_p[0], log_p[1]), 4.0) << "kept " << log_p[0].mean << " +- " << log_p[0].se
                                                  << ", moved " << log_p[1].mean << " +- " << log_p[1].se;
        EXPECT_LT(share[1].se, 0.005);
    }
}

// A locus whose counted allele was seen once in 750 individuals (one
// heterozygote, or one band, in population 0 of 30 populations of 25), at
// Fst 0.015 (theta 65.7) and an ancestral frequency of 1 / 1500 at the
// start, held in the model with an effect (alpha -1.5) for 2000 sweeps of
// the frequencies, so that those of the 29 populations without the allele
// settle to it. Then the jumps run with the effect, frequency and ancestral
// moves. Kept by the jumps, a population's frequency that settled under one
// theta is out of place under the other, and the ratio of a jump sums 29
// such losses; moved with the effect, they fit the new theta, and the chain
// goes between the models more than twice as often (in whole runs, at a few
// loci in a thousand, the kept frequencies held a locus in one model for
// the whole sampling run: a posterior probability of exactly 1).
TEST_F(RareAlleleJumpsTest, ASingletonLocusMovesBetweenTheModels) {
    for (DataKind kind : {DataKind::dominant, DataKind::snp}) {
        SCOPED_TRACE(test_states::kind_name(kind));
        int switches[2] = {0, 0};
        for (int moving = 0; moving < 2; ++moving) {
            randgen.seed(8089UL);
            ChainState s = make_state({kind, 6, 30, 64, false});
            for (int j = 0; j < s.J; ++j) {
                for (int i = 0; i < s.I; ++i) {
                    locus_data& r = s.pop[j].locus[i];
                    const bool seen = j == 0;
                    r.nb_ind = 25;
                    if (kind == DataKind::dominant) {
                        r.nb_band = seen ? 1 : 0;
                    } else {
                        r.intensity.assign(25, 0.0f);
                        if (seen) r.intensity[0] = 1.0f;
                    }
                    r.freq = seen ? 0.02f : 1e-5f;
                }
            }
            s.f.assign(s.J, 0.0);
            s.logit_freq = true;
            s.jump_moves_freq.assign(s.I, static_cast<char>(moving));
            s.alpha.assign(s.I, -1.5);
            s.alpha_included.assign(s.I, 1);
            s.mean_alpha.assign(s.I, 0.0);
            s.var_alpha.assign(s.I, 1.0);
            s.beta.assign(s.J, std::log(0.015 / 0.985));
            s.freq_ancestral.assign(s.I, 1.0 / 1500.0);
            for (auto& row : s.e_freq) row.assign(row.size(), 2.0);
            test_states::rebuild_terms(s);
            for (int n = 0; n < 2000; ++n) {
                update_ancestral_freq(s, serial_engine());
                if (kind == DataKind::dominant) {
                    update_freq(s, serial_engine());
                } else {
                    update_freq_intensity(s, serial_engine());
                }
            }
            for (int n = 0; n < 3000; ++n) {
                const std::vector<char> before = s.alpha_included;
                update_ancestral_freq(s, serial_engine());
                sweep(s, serial_engine(), kind);
                for (int i = 0; i < s.I; ++i) switches[moving] += before[i] != s.alpha_included[i];
            }
        }
        EXPECT_GT(switches[1], 2 * switches[0]) << "kept: " << switches[0] << ", moved: " << switches[1];
    }
}

}  // namespace
}  // namespace tarnwick
