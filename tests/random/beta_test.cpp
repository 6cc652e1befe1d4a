// genbet (Cheng's BB and BC) and rstgam (Cheng and Feast's GKM1 and GKM2).
#include "random/beta.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "random/chi_square.hpp"
#include "random/mtrand.hpp"
#include "random/quantiles.hpp"

namespace tarnwick {
namespace {

class BetaTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
};

// The first pair of uniforms of a draw, replayed by hand with the set-up
// and the steps written out from the algorithms' definitions. If the pair is
// accepted, the draw returns exactly `result` and uses two outputs; if not,
// the draw goes on to later outputs.
struct FirstPair {
    bool accepted;
    double result;
};

enum class Algorithm { BB, BC };

FirstPair replay_genbet(double aa, double bb, Algorithm algorithm, double u1, double u2) {
    const bool bb_used = algorithm == Algorithm::BB;
    const double a = bb_used ? std::min(aa, bb) : std::max(aa, bb);
    const double b = bb_used ? std::max(aa, bb) : std::min(aa, bb);
    const double alpha = a + b;
    const double beta = bb_used ? std::sqrt((alpha - 2.0) / (2.0 * a * b - alpha)) : 1.0 / b;
    const double v = beta * std::log(u1 / (1.0 - u1));
    const double w = v > 89.0 ? 1.0e38 : a * std::exp(v);
    const double result = a == aa ? w / (b + w) : b / (b + w);
    if (bb_used) {
        const double gamma = a + 1.0 / beta;
        const double z = u1 * u1 * u2;
        const double r = gamma * v - 1.3862944;
        const double s = a + r - w;
        if (s + 2.609438 >= 5.0 * z) return {true, result};
        const double t = std::log(z);
        if (s > t) return {true, result};
        return {!(t > r + alpha * std::log(alpha / (b + w))), result};
    }
    const double delta = 1.0 + a - b;
    const double k1 = delta * (0.0138889 + 0.0416667 * b) / (a * beta - 0.777778);
    const double k2 = 0.25 + (0.5 + 0.25 / delta) * b;
    double z;
    if (u1 < 0.5) {
        const double y = u1 * u2;
        z = u1 * y;
        if (0.25 * u2 + z - y >= k1) return {false, result};
    } else {
        z = u1 * u1 * u2;
        if (z <= 0.25) return {true, result};
        if (z >= k2) return {false, result};
    }
    return {!(std::log(z) > alpha * (std::log(alpha / (b + w)) + v) - 1.3862944), result};
}

FirstPair replay_rstgam(double a, bool parallelogram, double u1, double u2) {
    const double m = a - 1.0;
    const double q = (a - 1.0 / (6.0 * a)) / m;
    const double c = 2.0 / m;
    const double d = c + 2.0;
    const double f = 1.0 / std::sqrt(a);
    if (parallelogram) u1 = u2 + f * (1.0 - 1.86 * u1);
    if (u1 >= 1.0 || u1 <= 0.0) return {false, 0.0};
    const double W = q * u2 / u1;
    const bool accepted = c * u1 + W + 1.0 / W <= d ||
                          static_cast<long double>(c) * logl(u1) - logl(W) + static_cast<long double>(W) < 1.0L;
    return {accepted, m * W};
}

// Compares 1000 draws with the replay of their first pair; returns the
// number of accepted and rejected first pairs seen.
template <class Draw, class Replay>
std::pair<int, int> expect_first_pairs(Draw draw, Replay replay) {
    int accepted = 0;
    int rejected = 0;
    for (int k = 0; k < 1000; ++k) {
        MTRand copy = randgen;
        const double u1 = copy.randDblExc();
        const double u2 = copy.randDblExc();
        const FirstPair expected = replay(u1, u2);
        const double x = draw();
        const bool two_outputs = randgen.randInt() == copy.randInt();
        if (expected.accepted) {
            ++accepted;
            if (x == expected.result && two_outputs) continue;
            ADD_FAILURE() << "draw " << k << ": accepted first pair, expected " << expected.result
                          << ", got " << x << (two_outputs ? "" : ", not after two outputs");
        } else {
            ++rejected;
            if (!two_outputs) continue;
            ADD_FAILURE() << "draw " << k << ": rejected first pair, but only two outputs used";
        }
        break;
    }
    return {accepted, rejected};
}

// BB for both shapes above 1, BC otherwise; the result w / (b + w) when the
// first shape is the algorithm's a. The w cap at v > 89 is reached with
// BC's b = 0.05 (beta = 20).
TEST_F(BetaTest, FirstPairFollowsTheSelectedAlgorithm) {
    struct Case {
        double aa, bb;
        Algorithm algorithm;
    };
    const Case cases[] = {
        {2.0, 3.0, Algorithm::BB}, {3.0, 2.0, Algorithm::BB}, {1.5, 40.0, Algorithm::BB},
        {1.0001, 1.0001, Algorithm::BB}, {0.5, 4.0, Algorithm::BC}, {4.0, 0.5, Algorithm::BC},
        {1.0, 1.0, Algorithm::BC}, {3.0, 1.0, Algorithm::BC}, {0.05, 2.0, Algorithm::BC},
    };
    int rejections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.aa) + ", " + std::to_string(c.bb));
        const auto seen = expect_first_pairs(
            [&] { return genbet(c.aa, c.bb); },
            [&](double u1, double u2) { return replay_genbet(c.aa, c.bb, c.algorithm, u1, u2); });
        EXPECT_GT(seen.first, 0);
        rejections += seen.second;
    }
    EXPECT_GT(rejections, 0);
}

// GKM1 up to shape 2.5 included, the parallelogram of GKM2 above.
TEST_F(BetaTest, GammaFirstPairFollowsTheSelectedMethod) {
    struct Case {
        double a;
        bool parallelogram;
    };
    const Case cases[] = {{1.01, false}, {1.5, false}, {2.5, false}, {2.6, true}, {6.0, true}, {30.0, true}};
    int rejections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const auto seen = expect_first_pairs(
            [&] { return rstgam(c.a); },
            [&](double u1, double u2) { return replay_rstgam(c.a, c.parallelogram, u1, u2); });
        EXPECT_GT(seen.first, 0);
        rejections += seen.second;
    }
    EXPECT_GT(rejections, 0);
}

// Swapping the shapes keeps the set-up and the draws and swaps the two
// forms of the result: x(aa, bb) + x(bb, aa) = 1 up to rounding.
TEST_F(BetaTest, SwappedShapesGiveComplements) {
    const double pairs[][2] = {{2.0, 3.0}, {0.5, 4.0}, {0.3, 0.8}, {1.0, 7.0}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        for (int k = 0; k < 300; ++k) {
            const MTRand start = randgen;
            const double x = genbet(p[0], p[1]);
            const MTRand after = randgen;
            randgen = start;
            const double y = genbet(p[1], p[0]);
            ASSERT_NEAR(x + y, 1.0, 1e-15);
            ASSERT_EQ(MTRand(randgen).randInt(), MTRand(after).randInt());
        }
    }
}

// The set-up kept from the previous call must be the one of that call's
// pair: a pair drawn right after itself (set-up reused) and right after
// another pair (set-up rebuilt) gives the same value from the same state.
// The other pairs share one shape, or the algorithm, with the pair drawn.
TEST_F(BetaTest, RememberedSetUpBelongsToTheLastPair) {
    struct Case {
        double aa, bb;  // the pair drawn
        double other_aa, other_bb;
    };
    const Case cases[] = {
        {2.0, 3.0, 0.5, 4.0}, {2.0, 3.0, 2.0, 5.0}, {2.0, 3.0, 7.0, 3.0},
        {0.5, 4.0, 0.5, 0.2}, {0.5, 4.0, 2.0, 3.0}, {3.0, 2.0, 2.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.aa) + ", " + std::to_string(c.bb) + " after " +
                     std::to_string(c.other_aa) + ", " + std::to_string(c.other_bb));
        for (int k = 0; k < 50; ++k) {
            genbet(c.aa, c.bb);
            const MTRand start = randgen;
            const double reused = genbet(c.aa, c.bb);
            genbet(c.other_aa, c.other_bb);
            randgen = start;
            const double rebuilt = genbet(c.aa, c.bb);
            ASSERT_EQ(reused, rebuilt);
        }
    }
}

// POSIX extended expression that matches exactly the given text.
std::string exactly(const std::string& text) {
    std::string re = "^";
    for (char ch : text) {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) re += '\\';
        re += ch;
    }
    return re + "$";
}

TEST(BetaDeathTest, NonPositiveShapeEndsTheRun) {
    struct Case {
        double aa, bb;
        const char* message;
    };
    const Case cases[] = {
        {0.0, 1.0, " AA or BB <= 0 in GENBET - Abort! AA:     0.000000E+00 BB     1.000000E+00\n"},
        {1.0, -2.0, " AA or BB <= 0 in GENBET - Abort! AA:     1.000000E+00 BB    -2.000000E+00\n"},
        {-0.25, 3.5, " AA or BB <= 0 in GENBET - Abort! AA:    -2.500000E-01 BB     3.500000E+00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(genbet(c.aa, c.bb), ::testing::ExitedWithCode(1), exactly(c.message));
    }
    // The check is made whenever the pair changes, also when one shape stays.
    EXPECT_EXIT((genbet(2.0, 3.0), genbet(2.0, 0.0)), ::testing::ExitedWithCode(1),
                exactly(" AA or BB <= 0 in GENBET - Abort! AA:     2.000000E+00 BB     0.000000E+00\n"));
}

struct Law {
    const char* name;
    double shape1, shape2;  // shape2 unused for gamma
    const double (&edges)[19];
    double mean, variance;
};

void expect_law(const std::vector<double>& x, const Law& law) {
    const chi_square::Summary s = chi_square::summarise(x, law.edges);
    EXPECT_LT(s.statistic, quantiles::chi2_19_999) << "bin counts: " << s.counts;
    EXPECT_NEAR(s.mean, law.mean, 5.0 * std::sqrt(law.variance / x.size()));
    EXPECT_NEAR(s.variance, law.variance, 0.1 * law.variance);
}

constexpr double beta_mean(double a, double b) { return a / (a + b); }
constexpr double beta_variance(double a, double b) { return a * b / ((a + b) * (a + b) * (a + b + 1.0)); }

// One case per algorithm and per form of the result.
TEST_F(BetaTest, BetaVariatesFollowTheirLaw) {
    const Law laws[] = {
        {"BB, w / (b + w)", 2.0, 3.0, quantiles::beta_2_3, beta_mean(2, 3), beta_variance(2, 3)},
        {"BB, b / (b + w)", 3.0, 2.0, quantiles::beta_3_2, beta_mean(3, 2), beta_variance(3, 2)},
        {"BC, b / (b + w)", 0.5, 4.0, quantiles::beta_0p5_4, beta_mean(0.5, 4), beta_variance(0.5, 4)},
        {"BC, both shapes 1", 1.0, 1.0, quantiles::beta_1_1, beta_mean(1, 1), beta_variance(1, 1)},
        {"BC, w / (b + w)", 0.7, 0.5, quantiles::beta_0p7_0p5, beta_mean(0.7, 0.5), beta_variance(0.7, 0.5)},
    };
    for (const Law& law : laws) {
        SCOPED_TRACE(law.name);
        std::vector<double> x(chi_square::nb_draws);
        for (double& v : x) v = genbet(law.shape1, law.shape2);
        expect_law(x, law);
    }
}

// GKM1 up to shape 2.5 included, GKM2 above; mean and variance are both the shape.
TEST_F(BetaTest, GammaVariatesFollowTheirLaw) {
    const Law laws[] = {
        {"GKM1", 1.5, 0.0, quantiles::gamma_1p5, 1.5, 1.5},
        {"GKM1 at its limit", 2.5, 0.0, quantiles::gamma_2p5, 2.5, 2.5},
        {"GKM2", 6.0, 0.0, quantiles::gamma_6, 6.0, 6.0},
        {"GKM2, large shape", 30.0, 0.0, quantiles::gamma_30, 30.0, 30.0},
    };
    for (const Law& law : laws) {
        SCOPED_TRACE(law.name);
        std::vector<double> x(chi_square::nb_draws);
        for (double& v : x) v = rstgam(law.shape1);
        expect_law(x, law);
    }
}

}  // namespace
}  // namespace tarnwick
