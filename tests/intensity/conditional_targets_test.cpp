// Each move of the band-intensity model, run alone on a small state with
// data, must sample the conditional posterior of the value it moves given
// the rest of the state: its prior times the intensities' likelihood. The
// density is one-dimensional, so its mean and variance come from
// quadrature (the likelihood summed afresh from its definition at each
// point, intensity_fixture.hpp); the chain's mean and variance must match
// within four standard errors (batch means, fixed seed). The tests without
// data (intensity_updates_test.cpp) check the priors and proposals; here
// the data's term of each ratio is checked too, which a chain that sampled
// the prior alone would fail.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/test_engine.hpp"
#include "genotype/chain_stats.hpp"
#include "intensity/intensity_fixture.hpp"
#include "intensity/intensity_updates.hpp"
#include "model/logit_frequency.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

using namespace testing_intensity;

struct TargetCase {
    const char* name;
    std::function<void(ChainState&)> prepare;
    void (*update)(ChainState&);
    std::function<void(ChainState&, double)> set;  // the value the move moves
    std::function<double(const ChainState&)> value;
    std::function<double(const ChainState&, double)> log_prior;
    std::function<double(const ChainState&)> log_data;  // the likelihood this value reaches
    double lo, hi;
};

// ln of the normal prior of delta around mu, sd mu / 10, its normaliser
// left out as in the model.
double log_delta_prior(double delta, double mu) { return -100.0 * (delta - mu) * (delta - mu) / (2.0 * mu * mu); }

double locus_data(const ChainState& s) { return locus_sum(s, 0); }

TEST(IntensityConditionalTargets, EachMoveSamplesItsConditionalPosterior) {
    const double t = static_cast<double>(0.1f);
    const TargetCase cases[] = {
        {"mu", [](ChainState& s) { s.e_mu[0] = 0.05; }, serially<update_mu_intensity>,
         [](ChainState& s, double v) { s.mu[0] = v; }, [](const ChainState& s) { return s.mu[0]; },
         [](const ChainState& s, double v) { return log_delta_prior(s.delta[0], v); }, locus_data, t, 1.0},
        {"delta", [](ChainState& s) { s.e_delta[0] = 0.05; }, serially<update_delta_intensity>,
         [](ChainState& s, double v) { s.delta[0] = v; }, [](const ChainState& s) { return s.delta[0]; },
         [](const ChainState& s, double v) { return log_delta_prior(v, s.mu[0]); }, locus_data, 0.0, 1.0},
        // An exponential prior of mean 0.05.
        {"sigma1", [](ChainState&) {}, serially<update_sigma1_intensity>,
         [](ChainState& s, double v) { s.sigma1[0] = v; }, [](const ChainState& s) { return s.sigma1[0]; },
         [](const ChainState&, double v) { return -v / 0.05; }, locus_data, 1e-6, 0.6},
        {"sigma2", [](ChainState&) {}, serially<update_sigma2_intensity>,
         [](ChainState& s, double v) { s.sigma2[0] = v; }, [](const ChainState& s) { return s.sigma2[0]; },
         [](const ChainState&, double v) { return -v / 0.05; }, locus_data, 1e-6, 0.6},
        // Fis of population 0, flat on [0, 1], judged on each of its loci.
        {"f", [](ChainState& s) { s.e_f[0] = 0.2; }, serially<update_f_intensity>,
         [](ChainState& s, double v) { s.f[0] = v; }, [](const ChainState& s) { return s.f[0]; },
         [](const ChainState&, double) { return 0.0; }, [](const ChainState& s) { return population_sum(s, 0); },
         0.0, 1.0},
        // The frequency of cell (0, 0) under Beta(4, 6): theta 10, ancestral 0.4.
        {"freq", [](ChainState& s) { s.e_freq[0][0] = 0.15; }, serially<update_freq_intensity>,
         [](ChainState& s, double v) { s.pop[0].locus[0].freq = static_cast<float>(v); },
         [](const ChainState& s) { return static_cast<double>(s.pop[0].locus[0].freq); },
         [](const ChainState&, double p) { return chain_stats::log_beta_density(p, 4.0, 6.0); },
         [](const ChainState& s) { return cell_sum(s, 0, 0); }, 1e-6, 0.999999},
        // The same on the logit scale, read as x = logit p, whose prior is
        // the Beta density times p (1 - p).
        {"freq on the logit scale",
         [](ChainState& s) {
             s.logit_freq = true;
             hold_frequencies_as_logits(s);
             s.e_freq[0][0] = 1.0;
         },
         serially<update_freq_intensity>, [](ChainState& s, double x) { set_frequency_logit(s.pop[0].locus[0], x); },
         [](const ChainState& s) { return s.pop[0].locus[0].logit; },
         [](const ChainState&, double x) {
             const FrequencySides f = frequency_sides(x);
             return 4.0 * f.log_p + 6.0 * f.log_1mp;
         },
         [](const ChainState& s) { return cell_sum(s, 0, 0); }, -15.0, 15.0},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        randgen.seed(2027UL);
        // One locus of 2 populations (each cell 30 individuals) for the
        // locus moves and the frequency, 3 loci for Fis.
        ChainState s = make_state(c.update == serially<update_f_intensity> ? 3 : 1, 2, 30, false, 44);
        s.beta.assign(s.J, -std::log(10.0));
        s.freq_ancestral.assign(s.I, 0.4);
        c.prepare(s);
        rebuild_terms(s);
        ChainState probe = s;
        const chain_stats::Moments target = chain_stats::moments(
            [&](double v) {
                c.set(probe, v);
                return c.log_prior(probe, v) + c.log_data(probe);
            },
            c.lo, c.hi, 4000);
        const int iterations = 40000;
        std::vector<double> x(iterations);
        for (double& v : x) {
            c.update(s);
            v = c.value(s);
        }
        const auto mean = chain_stats::batch_mean({x}, [](double v) { return v; });
        const auto var = chain_stats::batch_mean({x}, [&](double v) { return (v - target.mean) * (v - target.mean); });
        EXPECT_NEAR(mean.mean, target.mean, 4.0 * mean.se) << "se " << mean.se;
        EXPECT_NEAR(var.mean, target.variance, 4.0 * var.se) << "se " << var.se;
        EXPECT_LT(mean.se, 0.05 * std::sqrt(target.variance));
    }
}

}  // namespace
}  // namespace tarnwick
