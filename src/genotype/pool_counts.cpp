#include "genotype/pool_counts.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "model/likelihood.hpp"
#include "model/terms.hpp"

namespace tarnwick {

namespace {

// The bounds of the walk by ratios. A row's reads part is at most
// 2^most_table_exponent (and at least its inverse), so that a running
// weight kept within 2^(+-rescale_bits) times a ratio stays a normal
// double.
constexpr int most_table_exponent = 400;
constexpr int rescale_bits = 500;

// A deeper exponent e is split as e = blocks * most_table_exponent + rest
// (rest from 1 to most_table_exponent), its factor the row of rest times
// the full row taken blocks times. Past this many blocks of both alleles
// together (a depth of about 16 000), the walk's extra multiplications
// near the cost of the walk in logs, which takes such cells.
constexpr int most_deep_blocks = 40;

struct ExponentSplit {
    int blocks, rest;
};

ExponentSplit split_exponent(int e) {
    if (e <= most_table_exponent) return {0, e};
    const int blocks = (e - 1) / most_table_exponent;
    return {blocks, e - blocks * most_table_exponent};
}

// The range of counts the reads allow: y >= 1 when some read shows the
// counted allele, y <= N - 1 when some shows the other.
struct CountRange {
    int lowest, highest;
};

CountRange allowed_counts(int N, int depth, int reads) {
    return {reads > 0 ? 1 : 0, depth > reads ? N - 1 : N};
}

// ---- The draw in logs, for any cell --------------------------------------

// The full conditional's log weights, up to a constant, handed to
// visit(y, ln w) for every allowed y, in order, until visit says stop. The
// beta-binomial part goes from y to y + 1 by its ratio
//   (N - y) (a + y) / ((y + 1) (b + N - y - 1)),
// the reads' part is r ln y + (d - r) ln(N - y) (its ln N^d left out), from
// the table of ln k.
template <class Visit>
void walk_log_weights(int N, int depth, int reads, double a, double b, const double* log_of, Visit visit) {
    const int other = depth - reads;
    const CountRange range = allowed_counts(N, depth, reads);
    double prior = 0.0;
    for (int y = 0; y <= range.highest; ++y) {
        if (y >= range.lowest) {
            double read_term = 0.0;
            if (reads > 0) read_term += reads * log_of[y];
            if (other > 0) read_term += other * log_of[N - y];
            if (!visit(y, prior + read_term)) return;
        }
        prior += std::log((static_cast<double>(N - y) * (a + y)) / ((y + 1.0) * (b + static_cast<double>(N - y - 1))));
    }
}

// ---- The draw by ratios, for the cells the tables hold --------------------

// One side of the walk by ratios, seen from the count x of one allele
// (the counted one going up from the start, the other going down): the
// weights' ratio from x to x + 1 is
//   (N - x) (a + x) / ((x + 1) (b + N - x - 1))  *  gain[x] * loss[N - x - 1],
// a, gain the allele's own, b, loss the other's.
// For a deep cell, gain and loss are the rows of the exponents' rests and
// the full rows gain_block, loss_block are taken gain_blocks, loss_blocks
// times more.
struct RatioSide {
    int N;
    double a, b;
    const double* gain;
    const double* loss;
    const double* gain_block = nullptr;
    const double* loss_block = nullptr;
    int gain_blocks = 0, loss_blocks = 0;
};

// The scale of the stored running sums and of the weight being walked: a
// sum is stored as its value times 2^-stored_scale, the running weight w
// stands for w 2^(stored_scale - below) (both walks start from the weight 1
// of the starting count), and unit is 2^-below, the factor that brings w to
// the stored scale.
struct WalkScale {
    int stored_scale = 0;
    int below = 0;
    double unit = 1.0;
};

// 2^-rescale_bits and its inverse: multiplying by them is exact for the
// weights and sums here, and cheaper than ldexp.
constexpr double shrink = 0x1p-500;
constexpr double grow = 0x1p500;
static_assert(rescale_bits == 500, "shrink and grow are 2^(-+rescale_bits)");

// 2^-below for below a multiple of rescale_bits, 0 once below the doubles.
double unit_below(int below) {
    double unit = 1.0;
    for (int b = 0; b < below && unit > 0.0; b += rescale_bits) unit *= shrink;
    return unit;
}

// Brings the running weight back within 2^(+-rescale_bits) by a power of
// two, lifting the stored scale (and the stored sums, by
// rescale_stored(factor)) when the weight outgrows it. False when the
// weight has left the normal doubles: the cell is then drawn in logs. The
// scale's below is a multiple of rescale_bits, never negative between
// calls.
template <class RescaleStored>
bool rescale_weight(double& w, double& sum, WalkScale& scale, RescaleStored rescale_stored) {
    if (!(std::isfinite(w) && w >= DBL_MIN)) return false;
    if (w > 1.0) {
        w *= shrink;
        scale.below -= rescale_bits;
        if (scale.below < 0) {
            rescale_stored(shrink);
            sum *= shrink;
            scale.stored_scale += rescale_bits;
            scale.below = 0;
        }
    } else {
        w *= grow;
        scale.below += rescale_bits;
    }
    scale.unit = unit_below(scale.below);
    return true;
}

// Whether a running weight lies within 2^(+-rescale_bits): its exponent
// read from its bits, one comparison (NaN, infinities and negative values
// fall outside too). This test runs at every count of every cell.
bool within_scale(double w) {
    std::uint64_t bits;
    std::memcpy(&bits, &w, sizeof bits);
    constexpr std::uint64_t bias = 1023;
    return (bits >> 52) - (bias - rescale_bits) <= 2 * rescale_bits;
}

// The weights of x = from + 1 .. to from the weight 1 at x = from, each
// added to sum in turn and the sum handed to store(x, sum). The weight is
// multiplied by its ratio, one division a step; it leaves the stored scale
// only far out in the tails or far from the start, where rescale_weight
// takes it back. The counts are kept as doubles (whole numbers, exact) and
// the rows walked by pointer: the step is short, and a conversion from int
// each time would be a good part of it.
//
// A deep cell's step multiplies the weight by the full rows' factors too,
// a gain and a loss at a time: each such pair lies within
// 2^(+-most_table_exponent), so that the weight, brought back within
// 2^(+-rescale_bits) before each, stays a normal double. The cells without
// blocks (Deep false) take the one multiplication a step.
template <bool Deep, class Store, class RescaleStored>
bool walk_ratios(const RatioSide& s, int from, int to, double& sum, WalkScale& scale, Store store,
                 RescaleStored rescale_stored) {
    double w = 1.0;
    const double* gain = s.gain + from;                // gain[x]
    const double* loss = s.loss + (s.N - from - 1);    // loss[N - x - 1]
    const double* gain_block = Deep ? s.gain_block + from : nullptr;
    const double* loss_block = Deep ? s.loss_block + (s.N - from - 1) : nullptr;
    const int block_pairs = std::max(s.gain_blocks, s.loss_blocks);
    double counted = from, rest = s.N - from;          // x and N - x
    for (int x = from; x < to; ++x, counted += 1.0, rest -= 1.0, ++gain, --loss) {
        const double prior = (rest * (s.a + counted)) / ((counted + 1.0) * (s.b + (rest - 1.0)));
        w *= prior * (*gain * *loss);
        const auto rescale = [&](double f) { rescale_stored(x, f); };
        if constexpr (Deep) {
            for (int k = 0;; ++k) {
                while (!within_scale(w))
                    if (!rescale_weight(w, sum, scale, rescale)) return false;
                if (k == block_pairs) break;
                w *= (k < s.gain_blocks ? *gain_block : 1.0) * (k < s.loss_blocks ? *loss_block : 1.0);
            }
            ++gain_block;
            --loss_block;
        } else {
            if (!within_scale(w) && !rescale_weight(w, sum, scale, rescale)) return false;
        }
        sum += w * scale.unit;
        store(x + 1, sum);
    }
    return true;
}

template <class Store, class RescaleStored>
bool walk_ratios(const RatioSide& s, int from, int to, double& sum, WalkScale& scale, Store store,
                 RescaleStored rescale_stored) {
    if (s.gain_blocks > 0 || s.loss_blocks > 0)
        return walk_ratios<true>(s, from, to, sum, scale, store, rescale_stored);
    return walk_ratios<false>(s, from, to, sum, scale, store, rescale_stored);
}

const double* gain_row(const ReadRatioTables& t, int e) {
    return t.gain.data() + static_cast<std::size_t>(t.row_of[e]) * (static_cast<std::size_t>(t.longest) + 1);
}
const double* loss_row(const ReadRatioTables& t, int e) {
    return t.loss.data() + static_cast<std::size_t>(t.row_of[e]) * (static_cast<std::size_t>(t.longest) + 1);
}

bool has_row(const ReadRatioTables& t, int e) {
    return e < static_cast<int>(t.row_of.size()) && t.row_of[e] >= 0;
}

bool in_tables(const ReadRatioTables& t, int N, int e) {
    if (!(N <= t.longest && e >= 0)) return false;
    const ExponentSplit split = split_exponent(e);
    return has_row(t, split.rest) && (split.blocks == 0 || has_row(t, most_table_exponent));
}

// One side's rows: the rests' rows of its own allele's gain and the other's
// loss, and the full rows when either exponent has blocks.
RatioSide ratio_side(const ReadRatioTables& t, int N, double a, double b, int own, int other) {
    const ExponentSplit g = split_exponent(own), l = split_exponent(other);
    RatioSide s{N, a, b, gain_row(t, g.rest), loss_row(t, l.rest)};
    if (g.blocks > 0 || l.blocks > 0) {
        s.gain_block = gain_row(t, most_table_exponent);
        s.loss_block = loss_row(t, most_table_exponent);
        s.gain_blocks = g.blocks;
        s.loss_blocks = l.blocks;
    }
    return s;
}

// The smallest y of [lowest, highest] with F(y) > target, F nondecreasing
// and F(highest) > target.
template <class Cumulative>
int first_above(int lowest, int highest, double target, Cumulative F) {
    while (lowest < highest) {
        const int mid = lowest + (highest - lowest) / 2;
        if (F(mid) > target) {
            highest = mid;
        } else {
            lowest = mid + 1;
        }
    }
    return lowest;
}

}  // namespace

void fill_log_table(std::vector<double>& log_of, int most) {
    log_of.assign(static_cast<std::size_t>(most) + 1, 0.0);
    for (int k = 1; k <= most; ++k) log_of[k] = std::log(static_cast<double>(k));
}

void fill_read_ratio_tables(ReadRatioTables& t, int longest, const std::vector<int>& exponents) {
    t = ReadRatioTables{};
    t.built = true;
    t.longest = std::min(longest, most_table_copies);
    t.row_of.assign(most_table_exponent + 1, -1);
    int rows = 0;
    const auto hold = [&](int e) {
        if (t.row_of[e] < 0) t.row_of[e] = rows++;
    };
    for (int e : exponents) {
        if (e < 0) continue;
        const ExponentSplit split = split_exponent(e);
        hold(split.rest);
        if (split.blocks > 0) hold(most_table_exponent);
    }
    const std::size_t width = static_cast<std::size_t>(t.longest) + 1;
    t.gain.assign(static_cast<std::size_t>(rows) * width, 0.0);
    t.loss.assign(t.gain.size(), 0.0);
    for (int e = 0; e <= most_table_exponent; ++e) {
        if (t.row_of[e] < 0) continue;
        double* gain = t.gain.data() + static_cast<std::size_t>(t.row_of[e]) * width;
        double* loss = t.loss.data() + static_cast<std::size_t>(t.row_of[e]) * width;
        // m = 0 is read only by the row of e = 0; the other rows hold the
        // limits there.
        gain[0] = e == 0 ? 1.0 : std::numeric_limits<double>::infinity();
        loss[0] = e == 0 ? 1.0 : 0.0;
        for (int m = 1; m <= t.longest; ++m) {
            gain[m] = std::pow((m + 1.0) / m, e);
            loss[m] = std::pow(m / (m + 1.0), e);
        }
    }
}

int draw_pool_count_in_logs(int N, int depth, int reads, double a, double b, double u, const double* log_of) {
    // Two walks over the same log weights (the same doubles each time): the
    // total of the weights, scaled by the largest as it goes, then the draw
    // up to the count where u's share of the total is reached.
    double largest = -std::numeric_limits<double>::infinity();
    double total = 0.0;
    walk_log_weights(N, depth, reads, a, b, log_of, [&](int, double lw) {
        if (lw > largest) {
            total = total * std::exp(largest - lw) + 1.0;
            largest = lw;
        } else {
            total += std::exp(lw - largest);
        }
        return true;
    });
    const double target = u * total;
    double running = 0.0;
    int drawn = allowed_counts(N, depth, reads).highest;  // a sum rounded short of u's share takes the last count
    walk_log_weights(N, depth, reads, a, b, log_of, [&](int y, double lw) {
        running += std::exp(lw - largest);
        if (running <= target) return true;
        drawn = y;
        return false;
    });
    return drawn;
}

int draw_pool_count_by_ratios(int N, int depth, int reads, double a, double b, double u, const ReadRatioTables& t) {
    const int other = depth - reads;
    if (!in_tables(t, N, reads) || !in_tables(t, N, other)) return -1;
    if (split_exponent(reads).blocks + split_exponent(other).blocks > most_deep_blocks) return -1;
    const CountRange range = allowed_counts(N, depth, reads);
    // The walk starts at the reads' own estimate of the count, near the
    // mode when the reads are deep (where the tails would otherwise leave
    // the doubles' range) and inside the allowed range always (without
    // reads, the middle). The weights above it are walked up from it, those
    // below it down (the same walk on the other allele's count), each
    // side's running sum kept by count: sum[y] holds w(start) + .. + w(y)
    // above the start and w(y) + .. + w(start - 1) below it.
    const int nearest = depth > 0 ? static_cast<int>((2 * static_cast<std::int64_t>(N) * reads + depth) /
                                                     (2 * static_cast<std::int64_t>(depth)))
                                  : N / 2;
    const int start = std::clamp(nearest, range.lowest, range.highest);
    double sum[most_table_copies + 1];
    WalkScale scale;
    double up = 1.0;
    sum[start] = up;
    const RatioSide counted = ratio_side(t, N, a, b, reads, other);
    if (!walk_ratios(
            counted, start, range.highest, up, scale, [&](int y, double v) { sum[y] = v; },
            [&](int x, double f) {
                for (int y = start; y <= x; ++y) sum[y] *= f;
            }))
        return -1;
    scale.below = scale.stored_scale;  // the weight 1 of the start again
    scale.unit = unit_below(scale.below);
    double down = 0.0;
    const RatioSide uncounted = ratio_side(t, N, b, a, other, reads);
    if (!walk_ratios(
            uncounted, N - start, N - range.lowest, down, scale, [&](int x, double v) { sum[N - x] = v; },
            [&](int x, double f) {
                for (int y = N - x; y <= range.highest; ++y) sum[y] *= f;
            }))
        return -1;
    // F(y), the weights up to y, from the sums of either side.
    const double below_start = range.lowest < start ? sum[range.lowest] : 0.0;
    const double total = below_start + sum[range.highest];
    const double target = u * total;
    return first_above(range.lowest, range.highest, target, [&](int y) {
        if (y >= start) return below_start + sum[y];
        return below_start - (y + 1 < start ? sum[y + 1] : 0.0);
    });
}

int draw_pool_count(int N, int depth, int reads, double a, double b, double u, const ReadRatioTables& t,
                    const double* log_of) {
    const int y = draw_pool_count_by_ratios(N, depth, reads, a, b, u, t);
    return y >= 0 ? y : draw_pool_count_in_logs(N, depth, reads, a, b, u, log_of);
}

namespace {

// The tables for every cell of the state: the largest pool the tables
// hold, every exponent its reads take.
void fill_read_ratio_tables(ReadRatioTables& t, const ChainState& s) {
    int longest = 0;
    std::vector<int> exponents;
    for (int j = 0; j < s.J; ++j) {
        for (const locus_data& r : s.pop[j].locus) {
            if (r.nb_genes == 0 || r.nb_genes > most_table_copies) continue;
            longest = std::max(longest, r.nb_genes);
            exponents.push_back(r.reads);
            exponents.push_back(r.depth - r.reads);
        }
    }
    std::sort(exponents.begin(), exponents.end());
    exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
    fill_read_ratio_tables(t, longest, exponents);
}

}  // namespace

void update_pool_counts(ChainState& s, Engine& e) {
    if (!s.read_ratios.built) fill_read_ratio_tables(s.read_ratios, s);
    // ln k up to the largest pool's gene copies, for the cells drawn in
    // logs (a few hundred logarithms a sweep, against a hundred a cell).
    int most = 0;
    for (int n : s.pool_size) most = std::max(most, 2 * n);
    std::vector<double> log_of;
    fill_log_table(log_of, most);
    const ReadRatioTables& tables = s.read_ratios;
    sweep_cells<PoolCountDraws>(s, e, [&](int i, int j, const PoolCountDraws& d, const PendingTerms& pending) {
        locus_data& r = s.pop[j].locus[i];
        MoveResult m;
        const int N = r.nb_genes;
        if (N == 0) return m;
        double* cell = s.terms.cell(i, j);
        const freq_data& q = s.freq_locus[i];
        const double theta = cell[Cell::theta];
        const int y = draw_pool_count(N, r.depth, r.reads, q.allele[0] * theta, q.allele[1] * theta, d.u.open(),
                                      tables, log_of.data());
        if (y == r.data_allele_count[0]) return m;
        m.accepted = true;
        m.removed = add_codominant_terms(0.0, cell, 2);
        r.data_allele_count[0] = y;
        r.data_allele_count[1] = N - y;
        refresh_cell_counts(s, r, q, cell, pending.batch);
        m.added = add_codominant_terms(0.0, cell, 2);
        return m;
    });
}

}  // namespace tarnwick
