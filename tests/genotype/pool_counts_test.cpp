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

// Each case names the way it is drawn: by ratios (some deep enough that the
// running weight is rescaled, up or down, on the way) or, beyond the tables'
// bounds, in logs. Both ways are held against the enumeration wherever they
// apply, and the draw that picks between them as well.
TEST(PoolCounts, DrawFollowsTheFullConditional) {
    struct Case {
        std::string label;
        int N, depth, reads;
        double a, b;
        bool by_ratios;
    };
    const Case cases[] = {
        {"a small pool, reads of both alleles", 6, 10, 3, 0.7, 1.9, true},
        {"no reads: the beta-binomial alone", 8, 0, 0, 0.4, 0.6, true},
        {"every read of the counted allele", 10, 12, 12, 2.0, 3.0, true},
        {"no read of the counted allele", 10, 12, 0, 2.0, 3.0, true},
        {"a rare allele, U-shaped prior", 100, 20, 1, 0.02, 1.98, true},
        {"a rare allele, deep reads, U-shaped prior", 100, 300, 2, 0.01, 0.99, true},
        {"deep reads of a large pool", 400, 300, 60, 5.0, 15.0, true},
        {"tails far below the start's weight", 400, 800, 400, 5.0, 5.0, true},
        {"the mode far above the start's weight", 1000, 300, 0, 2000.0, 2000.0, true},
        {"the weights just outgrow the start's scale", 1000, 300, 0, 900.0, 900.0, true},
        // Deep reads: the exponents split into full rows and a rest.
        {"depth 1000, reads of both alleles", 100, 1000, 430, 3.0, 7.0, true},
        {"depth 1000, every read of the counted allele", 100, 1000, 1000, 2.0, 3.0, true},
        {"depth 1000, no read of the counted allele, a large pool", 1000, 1000, 0, 2000.0, 2000.0, true},
        {"depth 801, one block and a rest of one", 100, 801, 400, 1.0, 1.0, true},
        {"depth 5000, half and half", 100, 5000, 2500, 1.0, 1.0, true},
        {"depth 5000, a rare allele", 100, 5000, 40, 0.05, 0.95, true},
        {"depth 5000, a large pool", 1000, 5000, 1234, 5.0, 5.0, true},
        {"depth 20000, beyond the blocks the ratios take", 100, 20000, 10000, 1.0, 1.0, false},
    };
    constexpr int grid = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<double> p = enumerated_conditional(c.N, c.depth, c.reads, c.a, c.b);
        std::vector<double> log_of;
        fill_log_table(log_of, c.N);
        ReadRatioTables tables;
        fill_read_ratio_tables(tables, c.N, {c.reads, c.depth - c.reads});
        std::vector<int> ratio_hits(p.size(), 0), log_hits(p.size(), 0), draw_hits(p.size(), 0);
        for (int k = 0; k < grid; ++k) {
            const double u = (k + 0.5) / grid;
            const int by_ratios = draw_pool_count_by_ratios(c.N, c.depth, c.reads, c.a, c.b, u, tables);
            const int in_logs = draw_pool_count_in_logs(c.N, c.depth, c.reads, c.a, c.b, u, log_of.data());
            const int drawn = draw_pool_count(c.N, c.depth, c.reads, c.a, c.b, u, tables, log_of.data());
            ASSERT_EQ(by_ratios >= 0, c.by_ratios) << "u = " << u;
            ASSERT_GE(in_logs, 0);
            ASSERT_LE(in_logs, c.N);
            ASSERT_EQ(drawn, c.by_ratios ? by_ratios : in_logs);
            if (c.by_ratios) {
                ASSERT_LE(by_ratios, c.N);
                ++ratio_hits[by_ratios];
            }
            ++log_hits[in_logs];
            ++draw_hits[drawn];
        }
        for (const std::vector<int>* hits : {&ratio_hits, &log_hits}) {
            if (hits == &ratio_hits && !c.by_ratios) continue;
            for (std::size_t y = 0; y < p.size(); ++y)
                EXPECT_NEAR(static_cast<double>((*hits)[y]) / grid, p[y], 1.5 / grid)
                    << (hits == &ratio_hits ? "by ratios" : "in logs") << ", y = " << y;
            // Counts the reads rule out are never drawn.
            if (c.reads > 0) {
                EXPECT_EQ((*hits)[0], 0);
            }
            if (c.reads < c.depth) {
                EXPECT_EQ((*hits)[c.N], 0);
            }
        }
    }
}

// A table without a cell's exponent, or too short for its pool, sends the
// cell to the draw in logs rather than reading outside a row.
TEST(PoolCounts, CellsTheTablesLackAreDrawnInLogs) {
    ReadRatioTables tables;
    fill_read_ratio_tables(tables, 20, {0, 3, 7});
    EXPECT_GE(draw_pool_count_by_ratios(20, 10, 3, 1.0, 1.0, 0.5, tables), 0);
    EXPECT_EQ(draw_pool_count_by_ratios(20, 10, 4, 1.0, 1.0, 0.5, tables), -1);  // 4 and 6 not held
    EXPECT_EQ(draw_pool_count_by_ratios(22, 10, 3, 1.0, 1.0, 0.5, tables), -1);  // rows of 20
    EXPECT_EQ(draw_pool_count_by_ratios(20, 3, 3, 1.0, 1.0, 0.5, ReadRatioTables{}), -1);
    // A deep exponent needs its rest's row and the full row.
    fill_read_ratio_tables(tables, 20, {0, 50});
    EXPECT_EQ(draw_pool_count_by_ratios(20, 450, 450, 1.0, 1.0, 0.5, tables), -1);
    fill_read_ratio_tables(tables, 20, {0, 450});
    EXPECT_GE(draw_pool_count_by_ratios(20, 450, 450, 1.0, 1.0, 0.5, tables), 0);
    EXPECT_GE(draw_pool_count_by_ratios(20, 450, 50, 1.0, 1.0, 0.5, tables), 0);  // 400 and 50 held
    // Rows are never longer than the bound, whatever the pools.
    fill_read_ratio_tables(tables, most_table_copies + 2, {10, 20});
    EXPECT_EQ(tables.longest, most_table_copies);
    EXPECT_EQ(draw_pool_count_by_ratios(most_table_copies + 2, 30, 10, 1.0, 2.0, 0.5, tables), -1);
    EXPECT_GE(draw_pool_count_by_ratios(most_table_copies, 30, 10, 1.0, 2.0, 0.5, tables), 0);
}

}  // namespace
}  // namespace tarnwick
