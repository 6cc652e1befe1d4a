// Each Metropolis-Hastings update, run alone on a small state with data,
// must sample the conditional posterior of the value it moves given the rest
// of the state. That density is one-dimensional, so its mean and variance
// come from quadrature of the model written out here with std::lgamma; the
// chain's mean and variance must match within a few standard errors
// (batch means, fixed seed).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "chain_stats.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/single_locus_moves.hpp"
#include "model/proposal.hpp"
#include "random/mtrand.hpp"
#include "model/test_states.hpp"
#include "engine/test_engine.hpp"

namespace tarnwick {
namespace {

using chain_stats::log_beta_density;
using test_states::DataKind;
using test_states::make_state;
using test_states::StateOptions;

class ConditionalTargetTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(2024UL); }
};

double theta(double a, double b) { return std::exp(-(a + b)); }

// ln of the Beta density of the population frequencies of locus i in
// population j, given the effects and the ancestral frequency.
double log_freq_prior(const ChainState& s, int i, int j, double a, double b, double pa) {
    const double t = theta(a, b);
    return log_beta_density(s.pop[j].locus[i].freq, t * pa, t * (1.0 - pa));
}

// Dirichlet-multinomial log-likelihood of the counts of locus i in population
// j at precision t, with ancestral frequencies q.
double log_dm(const ChainState& s, int i, int j, double t, const std::vector<double>& q) {
    const locus_data& r = s.pop[j].locus[i];
    double l = std::lgamma(t) - std::lgamma(r.nb_genes + t);
    for (int k = 0; k < r.nb_alleles; ++k) l += std::lgamma(t * q[k] + r.data_allele_count[k]) - std::lgamma(t * q[k]);
    return l;
}

// The one dominant cell of the frequency cases: n individuals, k showing
// the band, the frequency p; theta = exp(-(alpha + beta)) with beta -2.2.
void set_band_cell(ChainState& s, int n, int k, float p) {
    s.beta[0] = -2.2;
    s.pop[0].locus[0].nb_ind = n;
    s.pop[0].locus[0].nb_band = k;
    s.pop[0].locus[0].freq = p;
    s.f[0] = 0.3;
}

// ln of the binomial band counts times the Beta law of the frequency, on
// x = logit p with the Jacobian p (1 - p), in logarithms
// throughout, so that the tails far beyond a double's p stay in the target:
// 1 - P = (1 - p)((1 - p) + F p) and P = p (p + (2 - F)(1 - p)).
double log_band_target_on_logit(const ChainState& s, double x) {
    const double log_p = x < 0.0 ? x - std::log1p(std::exp(x)) : -std::log1p(std::exp(-x));
    const double log_q = log_p - x;
    const double p = std::exp(log_p), q = std::exp(log_q);
    const double F = s.f[0];
    const double log_P = log_p + std::log(p + (2.0 - F) * q);
    const double log_1mP = log_q + std::log(q + F * p);
    const int n = s.pop[0].locus[0].nb_ind, k = s.pop[0].locus[0].nb_band;
    const double t = theta(s.alpha[0], s.beta[0]), pa = s.freq_ancestral[0];
    const double a = t * pa, b = t * (1.0 - pa);
    return k * log_P + (n - k) * log_1mP + a * log_p + b * log_q + std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b);
}

double logit_of_freq(const ChainState& s) { return s.pop[0].locus[0].logit; }

void logit_freq_update(ChainState& s) { update_freq(s, serial_engine()); }

struct TargetCase {
    std::string name;
    StateOptions shape;
    std::function<void(ChainState&)> prepare;
    std::function<void(ChainState&)> update;
    std::function<double(const ChainState&)> value;
    std::function<double(const ChainState&, double)> log_density;  // up to a constant, the rest of the state fixed
    double lo, hi;
};

std::vector<TargetCase> target_cases() {
    const auto none = [](ChainState&) {};
    return {
        {"update_beta: N(-1, 1) prior times the Beta laws of the frequencies",
         {DataKind::dominant, 4, 1, 51, false, 1}, none, serially<update_beta>,
         [](const ChainState& s) { return s.beta[0]; },
         [](const ChainState& s, double b) {
             double l = -(b + 1.0) * (b + 1.0) / 2.0;
             for (int i = 0; i < s.I; ++i)
                 if (!s.discarded_loci[i]) l += log_freq_prior(s, i, 0, s.alpha[i], b, s.freq_ancestral[i]);
             return l;
         },
         -15.0, 12.0},
        {"update_alpha_i: N(0, 1) prior times the Beta laws of the frequencies",
         {DataKind::dominant, 2, 3, 52, false, 1}, none, [](ChainState& s) { update_alpha_i(s, serial_engine(), 0); },
         [](const ChainState& s) { return s.alpha[0]; },
         [](const ChainState& s, double a) {
             double l = -a * a / 2.0;
             for (int j = 0; j < s.J; ++j) l += log_freq_prior(s, 0, j, a, s.beta[j], s.freq_ancestral[0]);
             return l;
         },
         -12.0, 12.0},
        {"update_ancestral_freq: uniform prior times the Beta laws of the frequencies",
         {DataKind::dominant, 2, 3, 53, false, 1}, none, serially<update_ancestral_freq>,
         [](const ChainState& s) { return s.freq_ancestral[0]; },
         [](const ChainState& s, double pa) {
             double l = 0.0;
             for (int j = 0; j < s.J; ++j) l += log_freq_prior(s, 0, j, s.alpha[0], s.beta[j], pa);
             return l;
         },
         1e-6, 0.999999},
        // Low band frequencies pull the ancestral one towards 0, where its
        // window is cut at the limit.
        {"update_ancestral_freq near the lower limit",
         {DataKind::dominant, 2, 3, 53, false, 1},
         [](ChainState& s) {
             s.e_ancestral[0] = 0.3;
             s.alpha[0] = 0.0;
             const float low[3] = {0.02f, 0.05f, 0.01f};
             for (int j = 0; j < 3; ++j) s.pop[j].locus[0].freq = low[j];
         },
         serially<update_ancestral_freq>, [](const ChainState& s) { return s.freq_ancestral[0]; },
         [](const ChainState& s, double pa) {
             double l = 0.0;
             for (int j = 0; j < s.J; ++j) l += log_freq_prior(s, 0, j, s.alpha[0], s.beta[j], pa);
             return l;
         },
         1e-6, 0.999999},
        // Windows of half-width 0.05 around frequencies that stay inside
        // (0.05, 0.95): no window is ever cut, where the mixture's width
        // correction is exact.
        {"update_freq: binomial band counts times the Beta law",
         {DataKind::dominant, 2, 1, 54, false, 1},
         [](ChainState& s) {
             s.alpha[0] = -0.8;  // theta = exp(0.8 + 2.2), about 20: Beta(8, 12)
             s.beta[0] = -2.2;
             s.freq_ancestral[0] = 0.4;
             s.pop[0].locus[0].nb_ind = 20;
             s.pop[0].locus[0].nb_band = 9;
             s.pop[0].locus[0].freq = 0.4f;
             s.f[0] = 0.3;
             s.e_freq[0][0] = 0.05;
         },
         serially<update_freq>, [](const ChainState& s) { return s.pop[0].locus[0].freq; },
         [](const ChainState& s, double p) {
             const double F = s.f[0];
             const double P = p * p + 2 * p * (1 - p) * (1 - F) + F * p * (1 - p);
             const int n = s.pop[0].locus[0].nb_ind, k = s.pop[0].locus[0].nb_band;
             const double t = theta(s.alpha[0], s.beta[0]), pa = s.freq_ancestral[0];
             return k * std::log(P) + (n - k) * std::log(1 - P) + log_beta_density(p, t * pa, t * (1 - pa));
         },
         1e-6, 0.999999},
        // The Beta(1, 3) prior alone (no individual scored) puts much of
        // its mass near 0, where both windows of the mixture are cut at
        // 1e-6: the width correction is what keeps the chain on the prior.
        {"update_freq at the window's lower edge: the Beta(1, 3) prior alone",
         {DataKind::dominant, 2, 1, 54, false, 1},
         [](ChainState& s) {
             set_band_cell(s, 0, 0, 0.2f);
             s.beta[0] = 0.0;
             s.alpha[0] = -std::log(4.0);
             s.freq_ancestral[0] = 0.25;
             s.e_freq[0][0] = 0.3;
         },
         serially<update_freq>, [](const ChainState& s) { return s.pop[0].locus[0].freq; },
         [](const ChainState& s, double p) {
             const double t = theta(s.alpha[0], s.beta[0]), pa = s.freq_ancestral[0];
             return log_beta_density(p, t * pa, t * (1 - pa));
         },
         1e-6, 0.999999},
        // On the logit scale the chain is read as x = logit p, whose density
        // is that of p times p (1 - p), on the bounds of the float.
        {"update_freq on the logit scale: binomial band counts times the Beta law",
         {DataKind::dominant, 2, 1, 54, false, 1},
         [](ChainState& s) {
             set_band_cell(s, 20, 9, 0.4f);
             s.alpha[0] = -0.8;  // Beta(8, 12)
             s.freq_ancestral[0] = 0.4;
             s.e_freq[0][0] = 1.0;
             s.logit_freq = true;
         },
         logit_freq_update, logit_of_freq, log_band_target_on_logit, -40.0, 40.0},
        // A rare allele: theta pa = 0.05 with no band seen in 20 individuals.
        // The density of x falls off as exp(0.05 x) below the data's reach,
        // so most of the mass lies far below any window of the linear scale.
        {"update_freq on the logit scale: a rare allele, theta pa = 0.05, no band seen",
         {DataKind::dominant, 2, 1, 54, false, 1},
         [](ChainState& s) {
             set_band_cell(s, 20, 0, 0.01f);
             s.alpha[0] = -0.8;  // theta = 20.1
             s.freq_ancestral[0] = 0.05 / 20.085536923187668;
             s.e_freq[0][0] = 12.0;
             s.logit_freq = true;
         },
         logit_freq_update, logit_of_freq, log_band_target_on_logit, -2000.0, 40.0},
        // The same rare allele seen once: most mass near the data, a long tail.
        {"update_freq on the logit scale: a rare allele, theta pa = 0.05, one band seen",
         {DataKind::dominant, 2, 1, 54, false, 1},
         [](ChainState& s) {
             set_band_cell(s, 20, 1, 0.05f);
             s.alpha[0] = -0.8;
             s.freq_ancestral[0] = 0.05 / 20.085536923187668;
             s.e_freq[0][0] = 6.0;
             s.logit_freq = true;
         },
         logit_freq_update, logit_of_freq, log_band_target_on_logit, -2000.0, 40.0},
        {"update_beta_codominant: N(-1, 1) prior times the Dirichlet-multinomial counts",
         {DataKind::codominant, 3, 1, 55, false, 1}, none, serially<update_beta_codominant>,
         [](const ChainState& s) { return s.beta[0]; },
         [](const ChainState& s, double b) {
             double l = -(b + 1.0) * (b + 1.0) / 2.0;
             for (int i = 0; i < s.I; ++i)
                 if (!s.discarded_loci[i]) l += log_dm(s, i, 0, theta(s.alpha[i], b), s.freq_locus[i].allele);
             return l;
         },
         -15.0, 12.0},
        {"update_alpha_i_codominant: N(0, 1) prior times the Dirichlet-multinomial counts",
         {DataKind::codominant, 2, 3, 56, false, 1}, none, [](ChainState& s) { update_alpha_i_codominant(s, serial_engine(), 0); },
         [](const ChainState& s) { return s.alpha[0]; },
         [](const ChainState& s, double a) {
             double l = -a * a / 2.0;
             for (int j = 0; j < s.J; ++j) l += log_dm(s, 0, j, theta(a, s.beta[j]), s.freq_locus[0].allele);
             return l;
         },
         -12.0, 12.0},
        // Locus 0 has two alleles, so the pair move is the whole update.
        {"update_freq_codominant: flat prior times the Dirichlet-multinomial counts",
         {DataKind::codominant, 2, 3, 57, false, 1}, none, serially<update_freq_codominant>,
         [](const ChainState& s) { return s.freq_locus[0].allele[0]; },
         [](const ChainState& s, double q) {
             double l = 0.0;
             for (int j = 0; j < s.J; ++j) l += log_dm(s, 0, j, theta(s.alpha[0], s.beta[j]), {q, 1.0 - q});
             return l;
         },
         1e-9, 1.0 - 1e-9},
        // No gene copies at locus 1, of three alleles: the flat Dirichlet
        // prior alone, under which an allele's frequency follows Beta(1, 2).
        // Windows of half-width 0.5 are cut at 0 and at the pair's sum most
        // of the time, so the chain follows the prior only with their
        // widths in the ratio.
        {"update_freq_codominant at the window's edges: the flat prior of three alleles alone",
         {DataKind::codominant, 2, 3, 57, true, 0}, [](ChainState& s) { s.e_ancestral[1] = 0.5; },
         serially<update_freq_codominant>, [](const ChainState& s) { return s.freq_locus[1].allele[0]; },
         [](const ChainState&, double q) { return std::log(1.0 - q); }, 1e-9, 1.0 - 1e-9},
        // Fis moves by its prior alone, whatever the band counts.
        {"update_f_random: uniform prior on [0, 1]",
         {DataKind::dominant, 3, 1, 58, false, 1}, [](ChainState& s) { s.e_f[0] = 0.3; }, serially<update_f_random>,
         [](const ChainState& s) { return s.f[0]; }, [](const ChainState&, double) { return 0.0; }, 0.0, 1.0},
        {"update_f_random: uniform prior on [0.2, 0.7]",
         {DataKind::dominant, 3, 1, 59, false, 1},
         [](ChainState& s) {
             s.prior_fis_lb = 0.2;
             s.prior_fis_hb = 0.7;
             s.e_f[0] = 0.2;
         },
         serially<update_f_random>, [](const ChainState& s) { return s.f[0]; }, [](const ChainState&, double) { return 0.0; },
         0.2, 0.7},
        {"update_f_random: Beta(2, 5) prior",
         {DataKind::dominant, 3, 1, 60, false, 1},
         [](ChainState& s) {
             s.prior_fis_unif = false;
             s.prior_fis_a = 2.0;
             s.prior_fis_b = 5.0;
             s.e_f[0] = 0.2;
         },
         serially<update_f_random>, [](const ChainState& s) { return s.f[0]; },
         [](const ChainState&, double f) { return log_beta_density(f, 2.0, 5.0); }, 1e-9, 1.0 - 1e-9},
    };
}

TEST_F(ConditionalTargetTest, EachUpdateSamplesItsConditionalPosterior) {
    const int iterations = 60000;
    for (const TargetCase& c : target_cases()) {
        SCOPED_TRACE(c.name);
        ChainState s = make_state(c.shape);
        c.prepare(s);
        test_states::rebuild_terms(s);
        const chain_stats::Moments target =
            chain_stats::moments([&](double x) { return c.log_density(s, x); }, c.lo, c.hi);
        std::vector<double> x(iterations);
        for (double& v : x) {
            c.update(s);
            v = c.value(s);
        }
        const auto mean = chain_stats::batch_mean({x}, [](double v) { return v; });
        const auto var = chain_stats::batch_mean({x}, [&](double v) { return (v - target.mean) * (v - target.mean); });
        EXPECT_NEAR(mean.mean, target.mean, 4.0 * mean.se) << "se " << mean.se;
        EXPECT_NEAR(var.mean, target.variance, 4.0 * var.se) << "se " << var.se;
        // The estimates are tight enough to mean something.
        EXPECT_LT(mean.se, 0.05 * std::sqrt(target.variance));
    }
}

// The jumps of one locus together with its effect updates, the rest of the
// state fixed: the chain must hold the effect with the posterior
// probability Z1 / (Z1 + prior_odds), Z1 the integral of the N(0, 1) prior of
// the effect times the data term's ratio L(a) / L(0), and its effect must
// then follow the posterior of the effect. The proposal of new effects,
// N(0.3, 0.5), differs from the prior on purpose; prior_odds is set from Z1
// so that the expected share is 0.4.
TEST_F(ConditionalTargetTest, JumpsSampleThePosteriorOfTheModels) {
    struct JumpCase {
        std::string name;
        DataKind kind;
        void (*jump)(ChainState&, int);
        void (*update)(ChainState&, int);
        std::function<double(const ChainState&, double)> log_data;  // L(a) of locus 0, up to a constant
    };
    const std::vector<JumpCase> cases = {
        {"jump_model: Beta laws of the frequencies", DataKind::dominant, serially_at<jump_model>, serially_at<update_alpha_i>,
         [](const ChainState& s, double a) {
             double l = 0.0;
             for (int j = 0; j < s.J; ++j) l += log_freq_prior(s, 0, j, a, s.beta[j], s.freq_ancestral[0]);
             return l;
         }},
        {"jump_model_codominant: Dirichlet-multinomial counts", DataKind::codominant, serially_at<jump_model_codominant>,
         serially_at<update_alpha_i_codominant>,
         [](const ChainState& s, double a) {
             double l = 0.0;
             for (int j = 0; j < s.J; ++j) l += log_dm(s, 0, j, theta(a, s.beta[j]), s.freq_locus[0].allele);
             return l;
         }},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChainState s = make_state({c.kind, 2, 3, 71, false, 1});
        s.alpha[0] = 0.0;
        s.mean_alpha[0] = 0.3;
        s.var_alpha[0] = 0.5;
        test_states::rebuild_terms(s);
        const double l0 = c.log_data(s, 0.0);
        const auto log_posterior = [&](double a) { return -a * a / 2.0 - 0.9189385332046727 + c.log_data(s, a) - l0; };
        const double Z1 = std::exp(chain_stats::log_integral(log_posterior, -12.0, 12.0));
        s.prior_odds = 1.5 * Z1;
        const chain_stats::Moments effect = chain_stats::moments(log_posterior, -12.0, 12.0);

        const int iterations = 100000;
        std::vector<double> included(iterations);
        std::vector<double> effects;
        for (int n = 0; n < iterations; ++n) {
            if (s.alpha_included[0]) c.update(s, 0);
            c.jump(s, 0);
            included[n] = s.alpha_included[0];
            if (s.alpha_included[0]) effects.push_back(s.alpha[0]);
        }
        const auto share = chain_stats::batch_mean({included}, [](double v) { return v; });
        const auto mean = chain_stats::batch_mean({effects}, [](double v) { return v; });
        const auto var = chain_stats::batch_mean({effects}, [&](double v) { return (v - effect.mean) * (v - effect.mean); });
        EXPECT_NEAR(share.mean, 0.4, 4.0 * share.se) << "se " << share.se;
        EXPECT_LT(share.se, 0.01);
        EXPECT_NEAR(mean.mean, effect.mean, 4.0 * mean.se) << "se " << mean.se;
        EXPECT_NEAR(var.mean, effect.variance, 4.0 * var.se) << "se " << var.se;
    }
}

}  // namespace
}  // namespace tarnwick
