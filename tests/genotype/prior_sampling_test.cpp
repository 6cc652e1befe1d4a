// With no data (no gene copies at any locus) the codominant likelihood is
// flat, so chains of the effect updates and the jumps must sample the priors:
// beta ~ N(-1, 1), alpha ~ N(0, 1), and, with the jump proposal equal to the
// prior of an effect, a locus holds its effect in a share 1 / (1 + prior_odds)
// of the iterations, its effect then distributed as the prior. Fixed-seed
// chains; tolerances of four standard errors from batch means.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chain_stats.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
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

}  // namespace
}  // namespace tarnwick
