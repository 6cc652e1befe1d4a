// Metropolis-Hastings updates of the population effects beta[j] and the
// locus effects alpha[i]: normal random walks, accepted by the shared test.
//
// Dominant and matrix kinds: an effect only shapes the Beta law of the
// population frequencies around the ancestral one, so the ratio holds the
// Beta-density changes D and log_likelihood is not touched. Codominant kind:
// the counts are Dirichlet-multinomial given theta, so the ratio holds the
// change of the partial log-likelihood S, which log_likelihood follows.
//
// The current side of each ratio comes from the current-state terms; an
// accepted move makes its proposed terms current (terms.hpp).
#include <cmath>

#include "data/sweep.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/proposal.hpp"
#include "genotype/terms.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// Log prior ratio of a population effect, normal with mean -1 and sd 1.
double beta_prior_ratio(double b1, double b0) { return (b0 - b1) * (b1 + b0 + 2.0) / 2.0; }

// Log prior ratio of a locus effect, normal with mean 0 and sd sd_prior_alpha.
double alpha_prior_ratio(const ChainState& s, double a1, double a0) {
    return (a0 * a0 - a1 * a1) / (2.0 * s.sd_prior_alpha * s.sd_prior_alpha);
}

}  // namespace

void update_beta(ChainState& s) {
    for (int j = 0; j < s.J; ++j) {
        const double b0 = s.beta[j];
        const double d = randgen.randNorm(0.0, s.var_prop_beta[j]);
        const double b1 = b0 + d;
        s.beta[j] = b1;
        const double R = add_population_beta_density_changes(s, j, b1, b0, beta_prior_ratio(b1, b0));
        if (accept_move(R)) {
            s.acc_beta[j] += 1.0;
            accept_population_terms(s, j);
        } else {
            s.beta[j] = b0;
        }
    }
}

void update_beta_codominant(ChainState& s) {
    for (int j = 0; j < s.J; ++j) {
        const double b0 = s.beta[j];
        const double d = randgen.randNorm(0.0, s.var_prop_beta[j]);
        const double b1 = b0 + d;
        s.beta[j] = b1;
        // S summed over the loci at b0 (L0) and at b1 (L1).
        const auto [L0, L1] = population_partial_logliks(s, j, b1, b0);
        const double old = s.log_likelihood;
        s.log_likelihood = old - L0 + L1;
        const double R = beta_prior_ratio(b1, b0) + (L1 - L0);
        if (accept_move(R)) {
            s.acc_beta[j] += 1.0;
            accept_population_terms(s, j);
        } else {
            s.beta[j] = b0;
            s.log_likelihood = old;
        }
    }
}

namespace {

MoveResult move_alpha(ChainState& s, int i, const PlannedMove& m, int worker) {
    const double a0 = s.alpha[i];
    const double a1 = a0 + planned_normal(m, 0.0, s.var_prop_alpha[i]);
    s.alpha[i] = a1;
    const double R = add_locus_beta_density_changes(s, i, a1, a0, alpha_prior_ratio(s, a1, a0), worker);
    if (accepts(R, planned_u(m))) {
        s.acc_alpha[i] += 1.0;
        accept_locus_terms(s, i, worker);
        return MoveResult{true, 0.0, 0.0};
    }
    s.alpha[i] = a0;
    return MoveResult{};
}

MoveResult move_alpha_codominant(ChainState& s, int i, const PlannedMove& m, int worker) {
    const double a0 = s.alpha[i];
    const double a1 = a0 + planned_normal(m, 0.0, s.var_prop_alpha[i]);
    s.alpha[i] = a1;
    // S summed over the populations at a0 (L0) and at a1 (L1).
    const auto [L0, L1] = locus_partial_logliks(s, i, a1, a0, worker);
    const double R = alpha_prior_ratio(s, a1, a0) + (L1 - L0);
    if (accepts(R, planned_u(m))) {
        s.acc_alpha[i] += 1.0;
        accept_locus_terms(s, i, worker);
        return MoveResult{true, L0, L1};
    }
    s.alpha[i] = a0;
    return MoveResult{};
}

}  // namespace

void update_alpha_i(ChainState& s, int i) {
    PlannedMove m;
    plan_normal_step(m);
    move_alpha(s, i, m, 0);
}

void update_alpha_i_codominant(ChainState& s, int i) {
    PlannedMove m;
    plan_normal_step(m);
    fold_partial_logliks(s, move_alpha_codominant(s, i, m, 0));
}

long long update_locus_effects(ChainState& s, bool included_only) {
    const int n = select_loci(s, [&](int i) { return !s.discarded_loci[i] && (!included_only || s.alpha_included[i]); });
    auto plan = [](int, PlannedMove& m) { plan_normal_step(m); };
    if (is_codominant(s)) {
        sweep_loci(s, n, plan, [&](int i, const PlannedMove& m, int w) { return move_alpha_codominant(s, i, m, w); },
                   [&](int, const MoveResult& r) { fold_partial_logliks(s, r); });
    } else {
        sweep_loci(s, n, plan, [&](int i, const PlannedMove& m, int w) { return move_alpha(s, i, m, w); },
                   [](int, const MoveResult&) {});
    }
    return n;
}

}  // namespace tarnwick
