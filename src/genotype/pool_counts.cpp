#include "genotype/pool_counts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/likelihood.hpp"
#include "model/terms.hpp"

namespace tarnwick {

namespace {

// The full conditional's log weights, up to a constant, handed to
// visit(y, ln w) for every y the reads allow, in order, until visit says
// stop: y >= 1 when some read shows the counted allele, y <= N - 1 when some
// shows the other. The beta-binomial part goes from y to y + 1 by its ratio
//   (N - y) (a + y) / ((y + 1) (b + N - y - 1)),
// the reads' part is r ln y + (d - r) ln(N - y) (its ln N^d left out), from
// the table of ln k.
template <class Visit>
void walk_log_weights(int N, int depth, int reads, double a, double b, const double* log_of, Visit visit) {
    const int other = depth - reads;
    const int lowest = reads > 0 ? 1 : 0;
    const int highest = other > 0 ? N - 1 : N;
    double prior = 0.0;
    for (int y = 0; y <= highest; ++y) {
        if (y >= lowest) {
            double read_term = 0.0;
            if (reads > 0) read_term += reads * log_of[y];
            if (other > 0) read_term += other * log_of[N - y];
            if (!visit(y, prior + read_term)) return;
        }
        prior += std::log((static_cast<double>(N - y) * (a + y)) / ((y + 1.0) * (b + static_cast<double>(N - y - 1))));
    }
}

}  // namespace

void fill_log_table(std::vector<double>& log_of, int most) {
    log_of.assign(static_cast<std::size_t>(most) + 1, 0.0);
    for (int k = 1; k <= most; ++k) log_of[k] = std::log(static_cast<double>(k));
}

int draw_pool_count(int N, int depth, int reads, double a, double b, double u, const double* log_of) {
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
    int drawn = depth > reads ? N - 1 : N;  // a sum rounded short of u's share takes the last count
    walk_log_weights(N, depth, reads, a, b, log_of, [&](int y, double lw) {
        running += std::exp(lw - largest);
        if (running <= target) return true;
        drawn = y;
        return false;
    });
    return drawn;
}

void update_pool_counts(ChainState& s, Engine& e) {
    // ln k up to the largest pool's gene copies, read by every cell's draw
    // (a few hundred logarithms a sweep, against a hundred a cell).
    int most = 0;
    for (int n : s.pool_size) most = std::max(most, 2 * n);
    std::vector<double> log_of;
    fill_log_table(log_of, most);
    sweep_cells<PoolCountDraws>(s, e, [&](int i, int j, const PoolCountDraws& d, const PendingTerms&) {
        locus_data& r = s.pop[j].locus[i];
        MoveResult m;
        const int N = r.nb_genes;
        if (N == 0) return m;
        double* cell = s.terms.cell(i, j);
        const freq_data& q = s.freq_locus[i];
        const double theta = cell[Cell::theta];
        const int y = draw_pool_count(N, r.depth, r.reads, q.allele[0] * theta, q.allele[1] * theta, d.u.open(),
                                        log_of.data());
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
