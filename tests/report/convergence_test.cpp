// Convergence checks: the effective sample size and the Geweke z-score
// against values computed independently, against what theory gives for
// AR(1) series, and the summaries and warnings of trace columns.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "random/mtrand.hpp"
#include "report/convergence.hpp"
#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using testing_report::fixture;

class Convergence : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
};

// x[t] = phi x[t-1] + e[t], started in the stationary law.
std::vector<double> ar1(double phi, std::size_t n) {
    std::vector<double> x(n);
    x[0] = randgen.randNorm(0.0, 1.0 / std::sqrt(1.0 - phi * phi));
    for (std::size_t t = 1; t < n; ++t) x[t] = phi * x[t - 1] + randgen.randNorm(0.0, 1.0);
    return x;
}

// The series and the reference values come from
// tests/data_files/report/make_ar1_reference.py, which writes the series
// and computes the same estimators from their definitions in Python with
// exact sums (math.fsum); its output, pasted here:
//   n 2000
//   mean 0.10580409600588132
//   ess 303.32293234615639
//   geweke_z -0.35810431232944651
TEST_F(Convergence, MatchesTheIndependentReferenceOnAnAr1Series) {
    std::ifstream in(fixture("ar1_phi0.8.txt"));
    std::vector<double> x;
    for (double v; in >> v;) x.push_back(v);
    ASSERT_EQ(x.size(), 2000u);
    const ColumnSummary s = summarise_column("x", x);
    EXPECT_NEAR(s.mean, 0.10580409600588132, 1e-15);
    EXPECT_NEAR(effective_sample_size(x), 303.32293234615639, 303.3 * 1e-10);
    EXPECT_NEAR(geweke_z(x), -0.35810431232944651, 1e-10);
    EXPECT_EQ(s.ess, effective_sample_size(x));
    EXPECT_EQ(s.geweke, geweke_z(x));
}

// For AR(1) the integrated autocorrelation time is (1 + phi) / (1 - phi),
// so n draws are worth n (1 - phi) / (1 + phi) independent ones; long
// series must come close. A negative phi gives more than n.
TEST_F(Convergence, EffectiveSampleSizeOfLongAr1SeriesIsNearTheTheory) {
    const std::size_t n = 100000;
    for (const double phi : {0.0, 0.5, 0.9, -0.5}) {
        SCOPED_TRACE(phi);
        const std::vector<double> x = ar1(phi, n);
        const double expected = static_cast<double>(n) * (1.0 - phi) / (1.0 + phi);
        EXPECT_NEAR(effective_sample_size(x) / expected, 1.0, 0.08);
    }
}

// A stationary chain gives z-scores close to N(0, 1). Had the variance of
// each segment's mean been taken as if the draws were independent, the sd
// of z for phi = 0.8 would be near 3.
TEST_F(Convergence, GewekeZOfStationaryChainsIsStandardNormal) {
    const int chains = 400;
    double sum = 0.0, sum2 = 0.0;
    int beyond_3 = 0;
    for (int c = 0; c < chains; ++c) {
        const double z = geweke_z(ar1(0.8, 2000));
        ASSERT_FALSE(std::isnan(z));
        sum += z;
        sum2 += z * z;
        if (std::fabs(z) > 3.0) ++beyond_3;
    }
    const double mean = sum / chains;
    const double sd = std::sqrt(sum2 / chains - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.15);
    EXPECT_NEAR(sd, 1.0, 0.15);
    EXPECT_LE(beyond_3, 6);
}

TEST_F(Convergence, ChainThatHadNotSettledIsFlagged) {
    // The first 10 % decay from far above the level of the rest, as after a
    // burn-in that was too short.
    std::vector<double> x = ar1(0.5, 2000);
    for (std::size_t t = 0; t < 200; ++t) x[t] += 3.0 * std::exp(-static_cast<double>(t) / 100.0);
    const ColumnSummary s = summarise_column("logL", x);
    EXPECT_GT(s.geweke, 3.0);
    EXPECT_TRUE(s.drifts);
    // The trend also stretches the autocorrelations, so the effective
    // sample size drops too: both problems are named.
    EXPECT_EQ(convergence_status(s), "low_ess,geweke");
    const std::vector<std::string> w = convergence_warnings(s);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1].rfind("warning: logL: Geweke z = ", 0), 0u) << w[1];
    EXPECT_NE(w[1].find("longer burn-in (-burn)"), std::string::npos) << w[1];
}

TEST_F(Convergence, SummaryOfASmallColumn) {
    const std::vector<double> x = {3, 1, 4, 10, 5, 9, 2, 6, 8, 7};
    const ColumnSummary s = summarise_column("Fst1", x);
    EXPECT_EQ(s.n, 10u);
    EXPECT_DOUBLE_EQ(s.mean, 5.5);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(82.5 / 9.0));
    // positions 9 x 0.025 = 0.225 and 9 x 0.975 = 8.775 in the sorted values
    EXPECT_DOUBLE_EQ(s.lower, 1.225);
    EXPECT_DOUBLE_EQ(s.upper, 9.775);
    EXPECT_TRUE(std::isnan(s.geweke));  // one sample in the first 10 %
    EXPECT_TRUE(s.low_ess);
    const std::vector<std::string> w = convergence_warnings(s);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("warning: Fst1: effective sample size ", 0), 0u) << w[0];
    EXPECT_NE(w[0].find("thin more (-thin)"), std::string::npos) << w[0];
}

TEST_F(Convergence, DegenerateColumns) {
    const ColumnSummary constant = summarise_column("Fis2", std::vector<double>(50, 0.25));
    EXPECT_TRUE(constant.constant);
    EXPECT_TRUE(std::isnan(constant.ess));
    EXPECT_TRUE(std::isnan(constant.geweke));
    EXPECT_EQ(convergence_status(constant), "constant");
    const std::vector<std::string> w = convergence_warnings(constant);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("warning: Fis2 has the same value in all 50 kept samples", 0), 0u) << w[0];

    const ColumnSummary single = summarise_column("logL", {-12.5});
    EXPECT_DOUBLE_EQ(single.mean, -12.5);
    EXPECT_TRUE(std::isnan(single.sd));
    EXPECT_DOUBLE_EQ(single.lower, -12.5);
    EXPECT_DOUBLE_EQ(single.upper, -12.5);
    EXPECT_TRUE(std::isnan(single.ess));
    EXPECT_EQ(convergence_status(single), "low_ess");
}

}  // namespace
}  // namespace tarnwick
