// dirichlet_dev: its three branches, the order of its draws and the
// single-precision uniform.
#include "random/dirichlet.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "random/beta.hpp"
#include "random/chi_square.hpp"
#include "random/mtrand.hpp"
#include "random/quantiles.hpp"

namespace tarnwick {
namespace {

class DirichletTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
};

// Replays one vector for alpha = {0.5, 1, 3} by hand, bit for bit: for 0.5
// the uniform, then Gamma(1.5), x = g U^2; for 1 the uniform, x = -ln U; for 3
// Gamma(3). Each uniform is rounded to float before it is used, and DumRan
// keeps the last one. The sum runs left to right.
TEST_F(DirichletTest, DrawsInOrderWithSinglePrecisionUniforms) {
    const double alpha[3] = {0.5, 1.0, 3.0};
    for (int k = 0; k < 200; ++k) {
        const MTRand start = randgen;
        const float u0 = static_cast<float>(randgen.randDblExc());
        const double g0 = rstgam(1.5);
        const float u1 = static_cast<float>(randgen.randDblExc());
        const double g2 = rstgam(3.0);
        const double y[3] = {g0 * std::pow(static_cast<double>(u0), 2.0), -std::log(static_cast<double>(u1)), g2};
        const double sum = y[0] + y[1] + y[2];
        const MTRand after = randgen;

        randgen = start;
        double x[3];
        dirichlet_dev(x, alpha, 3);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(x[i], y[i] / sum) << "component " << i;
        ASSERT_EQ(DumRan, u1);
        ASSERT_EQ(randgen.randInt(), MTRand(after).randInt());
    }
}

TEST_F(DirichletTest, SingleComponentIsOne) {
    for (double a : {3.0, 0.5, 1.0}) {
        SCOPED_TRACE(a);
        for (int k = 0; k < 100; ++k) {
            double x = 0.0;
            dirichlet_dev(&x, &a, 1);
            ASSERT_EQ(x, 1.0);
        }
    }
}

// The first component of a Dirichlet(alpha) vector is Beta(alpha[0],
// sum - alpha[0]); each case keeps every component on one branch.
TEST_F(DirichletTest, FirstComponentFollowsItsBetaLaw) {
    struct Case {
        const char* name;
        std::vector<double> alpha;
        const double (&edges)[19];
    };
    const Case cases[] = {
        {"alpha > 1: gamma", {3.0, 4.0}, quantiles::beta_3_4},
        {"alpha < 1: gamma times a power of a uniform", {0.5, 0.7}, quantiles::beta_0p5_0p7},
        {"alpha = 1: exponential", {1.0, 1.0, 1.0}, quantiles::beta_1_2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int K = static_cast<int>(c.alpha.size());
        double total = 0.0;
        for (double a : c.alpha) total += a;
        const double a0 = c.alpha[0];
        const double b0 = total - a0;
        const double mean = a0 / total;
        const double variance = a0 * b0 / (total * total * (total + 1.0));

        std::vector<double> first(chi_square::nb_draws);
        std::vector<double> x(K);
        for (double& v : first) {
            dirichlet_dev(x.data(), c.alpha.data(), K);
            double sum = 0.0;
            for (double xi : x) {
                ASSERT_GE(xi, 0.0);
                sum += xi;
            }
            ASSERT_NEAR(sum, 1.0, 1e-15);
            v = x[0];
        }
        const chi_square::Summary s = chi_square::summarise(first, c.edges);
        EXPECT_LT(s.statistic, quantiles::chi2_19_999) << "bin counts: " << s.counts;
        EXPECT_NEAR(s.mean, mean, 5.0 * std::sqrt(variance / first.size()));
        EXPECT_NEAR(s.variance, variance, 0.1 * variance);
    }
}

}  // namespace
}  // namespace tarnwick
