// Metropolis-Hastings update of the dominant-data Fis f[j]. The move is
// driven by the prior and the window correction alone: the data do not enter
// its ratio. Fis still acts on the data through the band probability, so an
// accepted move recomputes log_likelihood in full for the later frequency
// moves to build on (once per sweep, after its last accepted move). Only the
// band probabilities of the moved populations are computed again, all in one
// pass over the loci side by side; the full sum then adds the cells' terms.
// The draws of a move: the window offset, then the acceptance uniform.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/population_sweep.hpp"
#include "engine/sweep.hpp"
#include "genotype/MHupdates.hpp"
#include "model/current_terms.hpp"
#include "model/likelihood.hpp"
#include "model/proposal.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// Uniform prior on [prior_fis_lb, prior_fis_hb]: the window is cut at the
// prior's bounds and only the window widths enter the ratio. The value drawn
// lies inside the window, so no clamp is needed.
double propose_f_uniform(ChainState& s, int j, const WindowStepDraws& d) {
    const double f0 = s.f[j];
    const double e = s.e_f[j];
    const Window w0 = window(f0, e, s.prior_fis_lb, s.prior_fis_hb);
    const double x = d.step.open() * w0.width;
    const double f1 = w0.lo + x;
    s.f[j] = f1;
    const Window w1 = window(f1, e, s.prior_fis_lb, s.prior_fis_hb);
    return std::log(w0.width) - std::log(w1.width);
}

// Beta prior with shapes prior_fis_a, prior_fis_b: the window is cut at 0
// and 1 and the proposal held within [1e-4, 0.9999].
double propose_f_beta(ChainState& s, int j, const WindowStepDraws& d) {
    const double f0 = s.f[j];
    const double e = s.e_f[j];
    const Window w0 = window(f0, e, 0.0, 1.0);
    const double x = d.step.closed() * w0.width;
    double f1 = w0.lo + x;
    if (f1 <= 1e-4) f1 = 1e-4;
    if (f1 >= 0.9999) f1 = 0.9999;
    s.f[j] = f1;
    const Window w1 = window(f1, e, 0.0, 1.0);
    return (s.prior_fis_a - 1.0) * (std::log(f1) - std::log(f0))
         + (s.prior_fis_b - 1.0) * (std::log(1.0 - f1) - std::log(1.0 - f0))
         + std::log(w0.width) - std::log(w1.width);
}

// The moves are decided one after the other, in population order, without
// the data; the cells of every moved population are then computed again in
// one pass over the loci (a cell (i, j) depends on f[j] alone), the moved
// cells of a locus together, so that their logs are taken in one batch.
struct FisMove {
    using Draws = WindowStepDraws;
    static constexpr int sums = 0;
    static constexpr PopulationPending pending = PopulationPending::none;
    static constexpr bool evaluates = false;
    static constexpr bool accept_computes = true;
    ChainState& s;
    std::vector<char> moved;  // J flags, set as the moves are accepted

    PopulationProposal propose(int j, const Draws& d) {
        const double f0 = s.f[j];
        return {f0, s.prior_fis_unif ? propose_f_uniform(s, j, d) : propose_f_beta(s, j, d)};
    }
    bool decide(int j, const Draws& d, const PopulationProposal& p, const double*) {
        if (accepts(p.ratio, d.decision.open())) {
            s.acc_f[j] += 1.0;
            moved[static_cast<std::size_t>(j)] = 1;
            return true;
        }
        s.f[j] = p.old;
        return false;
    }
    // The accepted cells of a locus are computed together once all are known.
    void accept(int, int, const PopulationCell&) {}
    // Then every cell's binomial term copied to the locus's row, where the
    // full sum reads them one after another (read from the cells, a whole
    // cell apart, the sum waited on memory).
    void accepted_locus(int i, double* row) const {
        refresh_band_cells(s, i, moved.data());
        const double* c = s.terms.cell(i, 0) + DominantCell::binomial;
        const std::size_t width = static_cast<std::size_t>(s.terms.width[i]);
        for (int j = 0; j < s.J; ++j, c += width) row[j] = *c;
    }
};

}  // namespace

void update_f_random(ChainState& s, Engine& e) {
    FisMove move{s, std::vector<char>(static_cast<std::size_t>(std::max(s.J, 0)), 0)};
    if (sweep_populations(s, e, move) == 0) return;
    // Each accepted move sets log_likelihood to the full sum of its state, and
    // no move of this sweep reads it: only the last of those sums survives,
    // and it is the sum of the state the sweep ends in. So it is taken once,
    // from the rows: the same terms added in the same order as
    // allelecount_loglikelihood adds them.
    const double* binomial = population_rows(s, e);
    const std::size_t J = static_cast<std::size_t>(s.J);
    s.log_likelihood = sum_over_loci(e, 0.0, [&](double start) {
        return add_binomial_terms(s, [&](int i, int j) { return binomial[static_cast<std::size_t>(i) * J + j]; }, start);
    });
}

}  // namespace tarnwick
