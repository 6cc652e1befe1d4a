#include "genotype/pool_counts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/likelihood.hpp"
#include "model/terms.hpp"

namespace tarnwick {

namespace {

// The full conditional's log weights, up to a constant, handed to
// visit(y, ln w) for every y the reads allow, in order: y >= 1 when some
// read shows the counted allele, y <= N - 1 when some shows the other. The
// beta-binomial part goes from y to y + 1 by its ratio
//   (N - y) (a + y) / ((y + 1) (b + N - y - 1)),
// the reads' part is r ln y + (d - r) ln(N - y) (its ln N^d left out).
template <class Visit>
void walk_log_weights(int N, int depth, int reads, double a, double b, Visit visit) {
    const int other = depth - reads;
    const int lowest = reads > 0 ? 1 : 0;
    const int highest = other > 0 ? N - 1 : N;
    double prior = 0.0;
    for (int y = 0; y <= highest; ++y) {
        if (y >= lowest) {
            const double yd = y;
            const double rest = static_cast<double>(N - y);
            double read_term = 0.0;
            if (reads > 0) read_term += reads * std::log(yd);
            if (other > 0) read_term += other * std::log(rest);
            visit(y, prior + read_term);
        }
        prior += std::log((static_cast<double>(N - y) * (a + y)) / ((y + 1.0) * (b + static_cast<double>(N - y - 1))));
    }
}

}  // namespace

int draw_pool_count(int N, int depth, int reads, double a, double b, double u) {
    // Three walks over the same log weights (the same doubles each time):
    // their largest, the total of the weights scaled by it, and the draw.
    double largest = -std::numeric_limits<double>::infinity();
    walk_log_weights(N, depth, reads, a, b, [&](int, double lw) { largest = std::max(largest, lw); });
    double total = 0.0;
    walk_log_weights(N, depth, reads, a, b, [&](int, double lw) { total += std::exp(lw - largest); });
    const double target = u * total;
    double running = 0.0;
    int drawn = -1;
    int last = 0;
    walk_log_weights(N, depth, reads, a, b, [&](int y, double lw) {
        last = y;
        if (drawn >= 0) return;
        running += std::exp(lw - largest);
        if (running > target) drawn = y;
    });
    return drawn >= 0 ? drawn : last;  // a sum rounded short of u's share takes the last count
}

void update_pool_counts(ChainState& s, Engine& e) {
    sweep_cells<PoolCountDraws>(s, e, [&](int i, int j, const PoolCountDraws& d, const PendingTerms&) {
        locus_data& r = s.pop[j].locus[i];
        MoveResult m;
        const int N = r.nb_genes;
        if (N == 0) return m;
        double* cell = s.terms.cell(i, j);
        const freq_data& q = s.freq_locus[i];
        const double theta = cell[Cell::theta];
        const int y = draw_pool_count(N, r.depth, r.reads, q.allele[0] * theta, q.allele[1] * theta, d.u.open());
        if (y == r.data_allele_count[0]) return m;
        m.accepted = true;
        m.removed = add_codominant_terms(0.0, cell, 2);
        r.data_allele_count[0] = y;
        r.data_allele_count[1] = N - y;
        codominant_partial_loglik(r, q, theta, cell);
        m.added = add_codominant_terms(0.0, cell, 2);
        return m;
    });
}

}  // namespace tarnwick
