// gammaln, factln, log_prior_alpha and the full log-likelihood of every data
// kind, checked against known values and against independent formulas built
// on std::lgamma.
#include "model/likelihood.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/intensity_likelihood.hpp"
#include "random/mtrand.hpp"
#include "test_states.hpp"

namespace tarnwick {
namespace {

using test_states::DataKind;
using test_states::make_state;
using test_states::StateOptions;

class LikelihoodTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
};

// A one-locus, one-population dominant state with n individuals, k of them
// showing the band.
ChainState dominant_cell(int n, int k, float g, double F) {
    ChainState s = make_state({DataKind::dominant, 1, 1, 7});
    s.pop[0].locus[0].nb_ind = n;
    s.pop[0].locus[0].nb_band = k;
    s.pop[0].locus[0].freq = g;
    s.f[0] = F;
    test_states::rebuild_terms(s);
    return s;
}

TEST_F(LikelihoodTest, KnownValues) {
    const double P = band_probability(0.3f, 0.2);
    const ChainState no_copies = make_state({DataKind::codominant, 3, 2, 5, /*no_data=*/true});
    struct Case {
        std::string name;
        std::function<double()> value;
        double expected;
        double tolerance;  // 0: bit for bit
    };
    // The bit-for-bit values of gammaln and log_prior_alpha were computed with
    // the same operations in the same order in Python's IEEE doubles (same
    // libm logarithm); they tell apart the two sqrt(2 pi) constants, which
    // differ by one unit in the last place.
    const std::vector<Case> cases = {
        {"gammaln(1)", [] { return gammaln(1.0); }, 0.0, 0},
        {"gammaln(2)", [] { return gammaln(2.0); }, 0.0, 1e-15},
        {"gammaln(3.7)", [] { return gammaln(3.7); }, 1.4280723266653879, 0},
        {"gammaln(4.5), multiplication before division", [] { return gammaln(4.5); }, 2.453736570842444, 0},
        {"gammaln(0.5) = ln sqrt(pi)", [] { return gammaln(0.5); }, 0.5723649429247001, 1e-10},
        {"gammaln(10) = ln 9!", [] { return gammaln(10.0); }, std::log(362880.0), 1e-10},
        {"factln(0)", [] { return factln(0); }, 0.0, 0},
        {"factln(1)", [] { return factln(1); }, 0.0, 0},
        {"factln(2)", [] { return factln(2); }, gammaln(3.0), 0},
        {"factln(100), first call", [] { return factln(100); }, gammaln(101.0), 0},
        {"factln(100), from the cache", [] { return factln(100); }, gammaln(101.0), 0},
        {"factln(100) = ln 100!", [] { return factln(100); }, 363.73937555556347, 1e-8},
        {"factln(101), not cached", [] { return factln(101); }, gammaln(102.0), 0},
        {"factln(101), again", [] { return factln(101); }, gammaln(102.0), 0},
        {"log_prior_alpha(0) = -ln sqrt(2 pi)", [] { return log_prior_alpha(ChainState{}, 0.0); },
         -0.9189385332046727, 0},
        {"log_prior_alpha(0.3)", [] { return log_prior_alpha(ChainState{}, 0.3); }, -0.9639385332046726, 0},
        {"log_prior_alpha(1.5), standard normal", [] { return log_prior_alpha(ChainState{}, 1.5); },
         -0.9189385332046727 - 1.125, 1e-14},
        {"band_probability(g, 0) = 1 - (1-g)^2", [] { return band_probability(0.25f, 0.0); },
         1.0 - 0.75 * 0.75, 1e-16},
        {"band_probability(g, 1) = g", [] { return band_probability(0.25f, 1.0); }, 0.25, 1e-16},
        {"dominant, nb_band = 0: nb_ind ln(1 - P)",
         [] { ChainState s = dominant_cell(12, 0, 0.3f, 0.2); return allelecount_loglikelihood(s); },
         12 * std::log(1.0 - P), 0},
        {"dominant, nb_band = nb_ind: nb_ind ln P",
         [] { ChainState s = dominant_cell(12, 12, 0.3f, 0.2); return allelecount_loglikelihood(s); },
         12 * std::log(P), 0},
        {"codominant, no gene copies anywhere", [&] { ChainState s = no_copies; return allelecount_loglikelihood(s); },
         0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double v = c.value();
        if (c.tolerance == 0) {
            EXPECT_TRUE(test_states::same_bits(v, c.expected)) << v << " vs " << c.expected;
        } else {
            EXPECT_NEAR(v, c.expected, c.tolerance);
        }
    }
}

// The Lanczos coefficients and constants, checked over the whole range the
// sampler uses (tiny precisions to large gene counts).
TEST_F(LikelihoodTest, GammalnAgreesWithLgamma) {
    for (double x = 1e-3; x < 2000.0; x *= 1.07) {
        SCOPED_TRACE(x);
        const double expected = std::lgamma(x);
        EXPECT_NEAR(gammaln(x), expected, 1e-9 * std::max(1.0, std::fabs(expected)));
    }
}

TEST_F(LikelihoodTest, NegativeFactorialWarnsOncePerCallAndGivesZero) {
    ::testing::internal::CaptureStderr();
    const double once = factln(-3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Negative factorial in routine factln");
    EXPECT_EQ(once, 0.0);
    ::testing::internal::CaptureStderr();
    factln(-3);
    factln(-1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Negative factorial in routine factlnNegative factorial in routine factln");
    ::testing::internal::CaptureStderr();
    factln(0);
    factln(5);
    factln(150);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The full log-likelihood of each kind against its model written out
// independently: binomial with the band probability, Dirichlet-multinomial,
// or the sum of the individual terms. Locus 1 is discarded and must add
// nothing; its locus_likelihood keeps its mark.
TEST_F(LikelihoodTest, FullLoglikelihoodOfEveryKind) {
    for (DataKind kind : {DataKind::codominant, DataKind::dominant, DataKind::band_intensity, DataKind::snp}) {
        SCOPED_TRACE(test_states::kind_name(kind));
        ChainState s = make_state({kind, 4, 3, 11, false, /*discarded=*/1});
        double expected = 0.0;
        std::vector<double> per_locus(s.I, 0.0);
        for (int i = 0; i < s.I; ++i) {
            if (s.discarded_loci[i]) continue;
            for (int j = 0; j < s.J; ++j) {
                const locus_data& r = s.pop[j].locus[i];
                double term = 0.0;
                if (kind == DataKind::dominant) {
                    const double g = r.freq, F = s.f[j];
                    const double P = g * g + 2 * g * (1 - g) * (1 - F) + F * g * (1 - g);
                    const int n = r.nb_ind, k = r.nb_band;
                    term = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)
                         + k * std::log(P) + (n - k) * std::log(1 - P);
                } else if (kind == DataKind::codominant) {
                    const double theta = std::exp(-(s.alpha[i] + s.beta[j]));
                    term = std::lgamma(r.nb_genes + 1.0) + std::lgamma(theta) - std::lgamma(r.nb_genes + theta);
                    for (int k = 0; k < r.nb_alleles; ++k) {
                        const double a = theta * s.freq_locus[i].allele[k];
                        const int c = r.data_allele_count[k];
                        term += std::lgamma(a + c) - std::lgamma(c + 1.0) - std::lgamma(a);
                    }
                } else {
                    for (float x : r.intensity) term += intensity_loglikelihood(s, x, i, j);
                }
                expected += term;
                per_locus[i] += term;
            }
        }
        s.log_likelihood = 0.0;
        // Band intensities hold their totals from make_state, so a missing
        // reset would double them; other kinds hold marks that must stay.
        if (kind != DataKind::band_intensity) s.locus_likelihood.assign(s.I, test_states::untouched_mark);
        const std::vector<double> before = s.locus_likelihood;
        const double total = allelecount_loglikelihood(s);
        EXPECT_NEAR(total, expected, 1e-9 * std::fabs(expected));
        EXPECT_NE(total, 0.0);
        EXPECT_EQ(s.log_likelihood, 0.0) << "the function only returns the total";
        for (int i = 0; i < s.I; ++i) {
            SCOPED_TRACE(i);
            if (kind == DataKind::band_intensity && !s.discarded_loci[i]) {
                EXPECT_NEAR(s.locus_likelihood[i], per_locus[i], 1e-12 * std::fabs(per_locus[i]));
            } else {
                EXPECT_EQ(s.locus_likelihood[i], before[i]);
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
