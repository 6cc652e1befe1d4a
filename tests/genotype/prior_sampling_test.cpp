// With no data (no gene copies at any locus) the codominant likelihood is
// flat, so chains of the effect updates and the jumps must sample the priors:
// beta ~ N(-1, 1), alpha ~ N(0, 1), and, with the jump proposal equal to the
// prior of an effect, a locus holds its effect in a share 1 / (1 + prior_odds)
// of the iterations, its effect then distributed as the prior. Fixed-seed
// chains; tolerances of four standard errors from batch means.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "chain_stats.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/single_locus_moves.hpp"
#include "model/logit_frequency.hpp"
#include "model/proposal.hpp"
#include "random/mtrand.hpp"
#include "model/test_states.hpp"
#include "engine/test_engine.hpp"

namespace tarnwick {
namespace {

using chain_stats::batch_mean;
using test_states::DataKind;
using test_states::make_state;

class PriorSamplingTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(31337UL); }
};

const auto identity = [](double v) { return v; };

TEST_F(PriorSamplingTest, CodominantEffectsSampleTheirPriors) {
    ChainState s = make_state({DataKind::codominant, 3, 3, 61, /*no_data=*/true});
    const int iterations = 40000;
    std::vector<std::vector<double>> betas(s.J, std::vector<double>(iterations));
    std::vector<std::vector<double>> alphas(s.I, std::vector<double>(iterations));
    for (int n = 0; n < iterations; ++n) {
        update_beta_codominant(s, serial_engine());
        for (int i = 0; i < s.I; ++i) update_alpha_i_codominant(s, serial_engine(), i);
        for (int j = 0; j < s.J; ++j) betas[j][n] = s.beta[j];
        for (int i = 0; i < s.I; ++i) alphas[i][n] = s.alpha[i];
    }
    const auto beta_mean = batch_mean(betas, identity);
    const auto beta_var = batch_mean(betas, [](double b) { return (b + 1.0) * (b + 1.0); });
    const auto alpha_mean = batch_mean(alphas, identity);
    const auto alpha_var = batch_mean(alphas, [](double a) { return a * a; });
    EXPECT_NEAR(beta_mean.mean, -1.0, 4.0 * beta_mean.se);
    EXPECT_NEAR(beta_var.mean, 1.0, 4.0 * beta_var.se);
    EXPECT_NEAR(alpha_mean.mean, 0.0, 4.0 * alpha_mean.se);
    EXPECT_NEAR(alpha_var.mean, 1.0, 4.0 * alpha_var.se);
    EXPECT_LT(beta_mean.se, 0.02);
    EXPECT_LT(alpha_mean.se, 0.02);
}

// The sampling run's schedule: beta, the effects of the loci that hold one,
// then a jump of every locus. With the proposal equal to the prior,
// prior_odds 10 makes an addition succeed one time in ten and a removal
// always; 0.5 the reverse, a removal one time in two and an addition always.
// A proposal unlike the prior must give the same shares: its density enters
// the model term.
TEST_F(PriorSamplingTest, JumpsGiveThePriorShareOfTheModelWithAnEffect) {
    struct Case {
        double prior_odds, mean_alpha, var_alpha;
    };
    for (const Case& c : {Case{10.0, 0.0, 1.0}, Case{0.5, 0.0, 1.0}, Case{2.0, 0.5, 2.5}}) {
        SCOPED_TRACE(::testing::Message() << "prior_odds " << c.prior_odds << ", proposal N(" << c.mean_alpha
                                          << ", " << c.var_alpha << ")");
        const double prior_odds = c.prior_odds;
        ChainState s = make_state({DataKind::codominant, 4, 2, 62, /*no_data=*/true});
        s.prior_odds = prior_odds;
        s.mean_alpha.assign(s.I, c.mean_alpha);
        s.var_alpha.assign(s.I, c.var_alpha);
        s.alpha.assign(s.I, 0.0);
        test_states::rebuild_terms(s);
        const int iterations = 40000;
        std::vector<std::vector<double>> included(s.I, std::vector<double>(iterations));
        std::vector<std::vector<double>> effects(s.I);
        for (int n = 0; n < iterations; ++n) {
            update_beta_codominant(s, serial_engine());
            for (int i = 0; i < s.I; ++i)
                if (s.alpha_included[i]) update_alpha_i_codominant(s, serial_engine(), i);
            for (int i = 0; i < s.I; ++i) jump_model_codominant(s, serial_engine(), i);
            for (int i = 0; i < s.I; ++i) {
                included[i][n] = s.alpha_included[i];
                if (s.alpha_included[i]) {
                    effects[i].push_back(s.alpha[i]);
                } else {
                    EXPECT_EQ(s.alpha[i], 0.0);
                }
            }
        }
        const auto share = batch_mean(included, identity);
        EXPECT_NEAR(share.mean, 1.0 / (1.0 + prior_odds), 4.0 * share.se) << "se " << share.se;
        EXPECT_LT(share.se, 0.01);
        const auto effect_mean = batch_mean(effects, identity);
        const auto effect_var = batch_mean(effects, [](double a) { return a * a; });
        EXPECT_NEAR(effect_mean.mean, 0.0, 4.0 * effect_mean.se);
        EXPECT_NEAR(effect_var.mean, 1.0, 4.0 * effect_var.se);
    }
}

// Without data the logit-scale frequency move must sample the Beta prior of
// the frequency as a whole: E[p] = pa and E[ln p] = psi(theta pa) -
// psi(theta), which the tail far below any window of the linear scale
// drives, and in the mirror image E[ln(1 - p)] = psi(theta (1 - pa)) -
// psi(theta). 40 loci, each its own chain, theta 2. Beta(0.05, 1.95) puts
// 1.3 % of its mass below the smallest normal float, 1.2e-38, and
// Beta(1.95, 0.05) as much above the largest float below 1; a frequency
// held in that range moves E[ln p] (E[ln(1 - p)]) from -20.92 by about +1.1,
// many standard errors.
TEST_F(PriorSamplingTest, LogitFrequencyMoveSamplesTheWholeBetaPriorBothTails) {
    struct Case {
        double pa, step;
        bool upper;       // the rare side is 1 - p
        double log_mean;  // E[ln p], or E[ln(1 - p)], of Beta(2 pa, 2 (1 - pa))
    };
    const Case cases[] = {{0.2, 4.0, false, -2.9841688796835806},
                          {0.025, 25.0, false, -20.92062932639833},
                          {0.975, 25.0, true, -20.92062932639833}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pa);
        ChainState s = make_state({DataKind::dominant, 40, 1, 62, /*no_data=*/true});
        s.logit_freq = true;
        s.alpha.assign(s.I, 0.0);
        s.beta.assign(s.J, -std::log(2.0));
        s.freq_ancestral.assign(s.I, c.pa);
        for (auto& row : s.e_freq) row.assign(row.size(), c.step);
        for (locus_data& r : s.pop[0].locus) r.freq = 0.1f;
        test_states::rebuild_terms(s);

        const int burn = 500, sweeps = 8000;
        std::vector<std::vector<double>> p(s.I, std::vector<double>(sweeps));
        std::vector<std::vector<double>> log_rare(s.I, std::vector<double>(sweeps));
        for (int n = 0; n < burn + sweeps; ++n) {
            update_freq(s, serial_engine());
            if (n < burn) continue;
            for (int i = 0; i < s.I; ++i) {
                const FrequencySides f = frequency_sides(s.pop[0].locus[i].logit);
                p[i][n - burn] = std::exp(f.log_p);
                log_rare[i][n - burn] = c.upper ? f.log_1mp : f.log_p;
            }
        }
        EXPECT_EQ(s.log_likelihood, 0.0);
        const auto mean = batch_mean(p, identity);
        const auto log_mean = batch_mean(log_rare, identity);
        EXPECT_NEAR(mean.mean, c.pa, 4.0 * mean.se) << "se " << mean.se;
        EXPECT_NEAR(log_mean.mean, c.log_mean, 4.0 * log_mean.se) << "se " << log_mean.se;
        EXPECT_LT(log_mean.se, 0.05 * std::fabs(c.log_mean));
    }
}

}  // namespace
}  // namespace tarnwick
