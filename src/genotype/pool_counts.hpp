// Pooled reads: the pool's count of the counted allele drawn from its full
// conditional.
//
// Pool j holds 2 n_j gene copies at locus i, y_ij of them of the counted
// allele. Given theta_ij and the ancestral frequencies, y_ij is
// beta-binomial as a codominant count of two alleles; given y_ij, the reads
// are binomial, r_ij ~ Binomial(d_ij, y_ij / 2 n_j). The chain keeps the y_ij
// as the counts of the codominant moves, and each iteration draws every one
// of them anew from
//   P(y | theta, q, r, d)  proportional to  C(N, y) Gamma(a + y) Gamma(b + N - y) y^r (N - y)^(d - r)
// over y = 0 .. N (N = 2 n_j, a = q theta, b = (1 - q) theta): an exact
// Gibbs draw, so every other move's ratio stays that of the codominant kind.
// A cell without reads holds no gene copies and is never drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"
#include "model/move.hpp"

namespace tarnwick {

// The one uniform a pool's draw takes.
struct PoolCountDraws {
    PlannedUniform u;
    static constexpr int words = 1;
    static PoolCountDraws from_words(const std::uint32_t* w) { return {{w[0]}}; }
};

// ln k for k = 1 .. most (entry 0 unused), the table the draws in logs read.
void fill_log_table(std::vector<double>& log_of, int most);

// The pools of at most this many gene copies are drawn by ratios.
constexpr int most_table_copies = 4096;

// The reads' ratio tables for pools of up to `longest` gene copies (at most
// most_table_copies) and the given exponents (one above the rows' bound held
// as the row of its rest and the full row, taken as many times as it needs).
void fill_read_ratio_tables(ReadRatioTables& t, int longest, const std::vector<int>& exponents);

// The count y from 0 to N whose cumulative weight first exceeds u times
// their total (u in (0, 1)), the weights those of the full conditional
// above: N >= 2, a > 0, b > 0, 0 <= reads <= depth, log_of from
// fill_log_table up to at least N. Drawn by ratios when the tables hold the
// cell and its reads are not too deep (the weights multiplied from count to
// count, no logarithm), in logs otherwise: both draw from the same weights,
// to rounding.
int draw_pool_count(int N, int depth, int reads, double a, double b, double u, const ReadRatioTables& t,
                    const double* log_of);
// Its two ways: by ratios (-1 for a cell the tables do not hold, or whose
// weights leave the doubles' range) and in logs (any cell).
int draw_pool_count_by_ratios(int N, int depth, int reads, double a, double b, double u, const ReadRatioTables& t);
int draw_pool_count_in_logs(int N, int depth, int reads, double a, double b, double u, const double* log_of);

// Every pool count of the loci that are not discarded drawn anew, the cells
// of the counts that changed made current and log_likelihood following
// them, on the engine's cell sweep.
void update_pool_counts(ChainState& s, Engine& e);

}  // namespace tarnwick
