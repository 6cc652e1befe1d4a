// The draw of a pool's count against its full conditional enumerated
// directly with log-gamma: the share of uniforms on a fine grid that each
// count takes is its probability, to the grid's spacing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genotype/pool_counts.hpp"

namespace tarnwick {
namespace {

// P(y) for y = 0 .. N, proportional to C(N, y) Gamma(a + y) Gamma(b + N - y)
// Binomial(r; d, y / N), formed term by term from its definition.
std::vector<double> enumerated_conditional(int N, int d, int r, double a, double b) {
    std::vector<double> log_w(static_cast<std::size_t>(N) + 1);
    double largest = -INFINITY;
    for (int y = 0; y <= N; ++y) {
        const double p = static_cast<double>(y) / N;
        double reads = 0.0;
        if (r > 0) reads += p > 0.0 ? r * std::log(p) : -INFINITY;
        if (d - r > 0) reads += p < 1.0 ? (d - r) * std::log(1.0 - p) : -INFINITY;
        log_w[y] = std::lgamma(N + 1.0) - std::lgamma(y + 1.0) - std::lgamma(N - y + 1.0) + std::lgamma(a + y) +
                   std::lgamma(b + N - y) + reads;
        largest = std::max(largest, log_w[y]);
    }
    std::vector<double> p(log_w.size());
    double total = 0.0;
    for (std::size_t y = 0; y < p.size(); ++y) total += (p[y] = std::exp(log_w[y] - largest));
    for (double& x : p) x /= total;
    return p;
}

TEST(PoolCounts, DrawFollowsTheFullConditional) {
    struct Case {
        std::string label;
        int N, depth, reads;
        double a, b;
    };
    const Case cases[] = {
        {"a small pool, reads of both alleles", 6, 10, 3, 0.7, 1.9},
        {"no reads: the beta-binomial alone", 8, 0, 0, 0.4, 0.6},
        {"every read of the counted allele", 10, 12, 12, 2.0, 3.0},
        {"no read of the counted allele", 10, 12, 0, 2.0, 3.0},
        {"a rare allele, U-shaped prior", 100, 20, 1, 0.02, 1.98},
        {"deep reads of a large pool", 400, 300, 60, 5.0, 15.0},
    };
    constexpr int grid = 40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<double> p = enumerated_conditional(c.N, c.depth, c.reads, c.a, c.b);
        std::vector<double> log_of;
        fill_log_table(log_of, c.N);
        std::vector<int> hits(p.size(), 0);
        for (int k = 0; k < grid; ++k) {
            const int y = draw_pool_count(c.N, c.depth, c.reads, c.a, c.b, (k + 0.5) / grid, log_of.data());
            ASSERT_GE(y, 0);
            ASSERT_LE(y, c.N);
            ++hits[y];
        }
        for (std::size_t y = 0; y < p.size(); ++y)
            EXPECT_NEAR(static_cast<double>(hits[y]) / grid, p[y], 1.5 / grid) << "y = " << y;
        // Counts the reads rule out are never drawn.
        if (c.reads > 0) {
            EXPECT_EQ(hits[0], 0);
        }
        if (c.reads < c.depth) {
            EXPECT_EQ(hits[c.N], 0);
        }
    }
}

}  // namespace
}  // namespace tarnwick
