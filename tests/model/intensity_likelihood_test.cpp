// The intensity likelihood and its component densities.
//
// The single-precision values marked "exact" come from
// tests/intensity/make_golden.py, a separate reading of the same float
// arithmetic (every float step rounded by hand); they are compared bit for
// bit, which holds on x86-64 with SSE arithmetic and no contraction. They
// differ from the same formulas evaluated in double by 1e-8 to 6e-7, so a
// lost rounding shows.
#include "model/intensity_likelihood.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "intensity/intensity_fixture.hpp"

namespace tarnwick {
namespace {

using testing_intensity::make_state;

// One locus in one population, threshold 0.1, and no individuals: the
// value under test is passed in directly.
ChainState cell(float p, double F, double mu, double delta, double s1, double s2, bool snp) {
    ChainState s = make_state(1, 1, 0, snp, 1);
    s.pop[0].locus[0].freq = p;
    s.f[0] = F;
    s.mu[0] = mu;
    s.delta[0] = delta;
    s.sigma1[0] = s1;
    s.sigma2[0] = s2;
    return s;
}

struct LikelihoodCase {
    const char* what;
    float x;
    float p;
    double F, mu, delta, s1, s2;
    bool snp;
    double expected;
};

TEST(IntensityLoglikelihood, TableOfValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double ln_quarter = -1.3862943611198906;
    const double ln_half = -0.6931471805599453;
    const LikelihoodCase cases[] = {
        {"missing value", -1.0f, 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08, false, 0.0},
        {"missing SNP code", -1.0f, 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08, true, 0.0},
        {"not a number", static_cast<float>(nan), 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08, false, 0.0},
        {"p 0.5, F 0, below threshold: ln P0", 0.05f, 0.5f, 0.0, 0.2, 0.2, 0.05, 0.05, false, ln_quarter},
        // exact: ln P0 with P0 stored as float
        {"below threshold", 0.05f, 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08, false, -0.6311117797810778},
        {"exactly at threshold counts as absent", 0.1f, 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08, false,
         -0.6311117797810778},
        {"zero intensity", 0.0f, 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08, false, -0.6311117797810778},
        // exact: the two truncated Cauchy components
        {"above threshold", 0.6f, 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08, false, -1.0590223321682726},
        {"above threshold, F 0", 0.45f, 0.7f, 0.0, 0.35, 0.25, 0.1, 0.04, false, 0.025858880693304633},
        // exact: P1 = 0, only the homozygote component with P2 = p
        {"F 1", 0.6f, 0.3f, 1.0, 0.4, 0.3, 0.05, 0.08, false, -0.7208523641946454},
        // exact: the float sum of the two components is what is logged
        {"float sum of components", 0.55f, 0.43f, 0.35, 0.3, 0.4, 0.15, 0.1, false,
         -0.6833821818513399},
        // exact: (1-p)^2 rounded to float before F p (1-p) is added
        {"P0 from float square", 0.05f, 0.7f, 0.2, 0.4, 0.3, 0.05, 0.08, false, -2.0249533618143705},
        // exact: 2p(1-p) rounded to float before the factor (1-F)
        {"P1 from float factor", 1.0f, 0.7f, 0.2, 0.4, 0.3, 0.05, 0.08, true, -1.0906440438035505},
        {"SNP code 0", 0.0f, 0.5f, 0.0, 0.4, 0.3, 0.05, 0.08, true, ln_quarter},
        {"SNP code 1", 1.0f, 0.5f, 0.0, 0.4, 0.3, 0.05, 0.08, true, ln_half},
        {"SNP code 2", 2.0f, 0.5f, 0.0, 0.4, 0.3, 0.05, 0.08, true, ln_quarter},
        {"SNP code 3", 3.0f, 0.5f, 0.0, 0.4, 0.3, 0.05, 0.08, true, 0.0},
        {"SNP code 0.5", 0.5f, 0.5f, 0.0, 0.4, 0.3, 0.05, 0.08, true, 0.0},
    };
    for (const LikelihoodCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ChainState s = cell(c.p, c.F, c.mu, c.delta, c.s1, c.s2, c.snp);
        EXPECT_EQ(intensity_loglikelihood(s, c.x, 0, 0), c.expected);
    }
}

// The exact truncated Cauchy mixture in double precision. The model's value
// differs from it only by the float roundings and the two-term arctangent
// of the distribution function, so the two agree to about 1e-3; swapped
// components, a missing truncation or a wrong weight are far off.
TEST(IntensityLoglikelihood, CloseToExactCauchyMixture) {
    struct Case {
        float x;
        float p;
        double F, mu, delta, s1, s2;
    };
    const Case cases[] = {
        {0.6f, 0.3f, 0.2, 0.4, 0.3, 0.05, 0.08},
        {0.45f, 0.7f, 0.0, 0.35, 0.25, 0.1, 0.04},
        {0.95f, 0.5f, 0.5, 0.15, 0.7, 0.2, 0.1},
        {0.6f, 0.3f, 1.0, 0.4, 0.3, 0.05, 0.08},
    };
    const double pi = 3.141592653589793;
    const double t = static_cast<double>(0.1f);
    const auto truncated = [&](double x, double m, double sc) {
        const double z = (x - m) / sc;
        const double density = 1.0 / (pi * sc * (1.0 + z * z));
        const double below = 0.5 + std::atan((t - m) / sc) / pi;
        return density / (1.0 - below);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " p " << c.p << " F " << c.F);
        const double p = c.p, x = c.x;
        const double P1 = 2.0 * p * (1.0 - p) * (1.0 - c.F);
        const double P2 = p * p + c.F * p * (1.0 - p);
        const double exact = std::log(P1 * truncated(x, c.mu, c.s1) +
                                      P2 * truncated(x, c.mu + c.delta, c.s2));
        const ChainState s = cell(c.p, c.F, c.mu, c.delta, c.s1, c.s2, false);
        EXPECT_NEAR(intensity_loglikelihood(s, c.x, 0, 0), exact, 2e-3);
    }
}

TEST(Atan66, TableOfValues) {
    // exact; the ones the model's documentation quotes: 0.46364719,
    // 0.78513473 (not pi/4), 1.47113335, 1.5707990 (above pi/2).
    const struct {
        float x, expected;
    } cases[] = {
        {0.0f, 0.0f},
        {0.2f, 1.973333359e-01f},   // no region shift
        {0.45f, 4.228554368e-01f},  // region shift rounded once, from double
        {0.5f, 4.636471868e-01f},
        {0.7f, 6.107243896e-01f},
        {1.0f, 7.851347327e-01f},
        {-1.0f, -7.851347327e-01f},
        {3.0f, 1.248980284e+00f},   // complement and shift
        {10.0f, 1.471133351e+00f},
        {1.0e6f, 1.570798993e+00f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(atan_66(c.x), c.expected);
    }
}

TEST(PiNorm, CauchyDensityInSinglePrecision) {
    // exact: 1 / (0.1 pi) rounded to float.
    EXPECT_EQ(pi_norm(0.5f, 0.5f, 0.1f), 3.183098793e+00f);
}

TEST(PiNormCumulative, TableOfValues) {
    const struct {
        float t, m, s, expected;
    } cases[] = {
        {0.1f, 0.5f, 0.1f, 7.791844010e-02f},     // exact Cauchy value 0.0779791
        {0.1f, -10.0f, 0.01f, 9.996860027e-01f},
        {0.1f, -1.0e4f, 0.01f, 0.999999f},        // the cap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.t << " " << c.m << " " << c.s);
        EXPECT_EQ(pi_norm_cumulative(c.t, c.m, c.s), c.expected);
    }
}

}  // namespace
}  // namespace tarnwick
