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

#include "engine/sweep.hpp"
#include "model/current_terms.hpp"
#include "genotype/MHupdates.hpp"
#include "model/move.hpp"
#include "model/proposal.hpp"
#include "model/terms.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// Log prior ratio of a population effect, normal with mean -1 and sd 1.
double beta_prior_ratio(double b1, double b0) { return (b0 - b1) * (b1 + b0 + 2.0) / 2.0; }

// Log prior ratio of a locus effect, normal with mean 0 and sd sd_prior_alpha.
double alpha_prior_ratio(const ChainState& s, double a1, double a0) {
    return (a0 * a0 - a1 * a1) / (2.0 * s.sd_prior_alpha * s.sd_prior_alpha);
}

// The terms of a population move, locus by locus side by side, each kept in
// the locus's own place; their sums are then added in locus order.
double add_population_beta_density_changes(const ChainState& s, Engine& e, int j, double b1, double start) {
    e.fit(s);
    population_terms(s, e, 1, [&](int i) {
        if (const double* next = next_locus_cell(s, i, j)) {
            __builtin_prefetch(next);
            __builtin_prefetch(next + s.terms.width[i + 1] - 1);
        }
        e.locus_term[i] = population_beta_density_change(s, i, j, b1, e.population_pending.data() + s.terms.column[i]);
    });
    double R = start;
    for (int i = 0; i < s.I; ++i)
        if (!s.discarded_loci[i]) R = R + e.locus_term[i];
    return R;
}

PartialLoglikSums add_population_partial_logliks(const ChainState& s, Engine& e, int j, double b1) {
    e.fit(s);
    population_terms(s, e, 2, [&](int i) {
        if (const double* next = next_locus_cell(s, i, j)) {
            __builtin_prefetch(next);
            __builtin_prefetch(next + s.terms.width[i + 1] - 1);
        }
        const PartialLoglikSums L =
            population_partial_logliks(s, i, j, b1, e.population_pending.data() + s.terms.column[i]);
        e.locus_term[i] = L.L0;
        e.locus_term2[i] = L.L1;
    });
    PartialLoglikSums L{0.0, 0.0};
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        L.L0 += e.locus_term[i];
        L.L1 += e.locus_term2[i];
    }
    return L;
}

// An accepted population move's pending terms become current, side by side.
void accept_population_terms(ChainState& s, Engine& e, int j) {
    gather_population_pending(s, e);
    for_each_kept_locus(s, e, copy_grain(s), [&](int i) {
        accept_population_cell(s, i, j, e.population_pending.data() + s.terms.column[i]);
    });
}

}  // namespace

void update_beta(ChainState& s, Engine& e) {
    for (int j = 0; j < s.J; ++j) {
        const double b0 = s.beta[j];
        const double d = randgen.randNorm(0.0, s.var_prop_beta[j]);
        const double b1 = b0 + d;
        s.beta[j] = b1;
        const double R = add_population_beta_density_changes(s, e, j, b1, beta_prior_ratio(b1, b0));
        if (accept_move(R)) {
            s.acc_beta[j] += 1.0;
            accept_population_terms(s, e, j);
        } else {
            s.beta[j] = b0;
        }
    }
}

void update_beta_codominant(ChainState& s, Engine& e) {
    for (int j = 0; j < s.J; ++j) {
        const double b0 = s.beta[j];
        const double d = randgen.randNorm(0.0, s.var_prop_beta[j]);
        const double b1 = b0 + d;
        s.beta[j] = b1;
        // S summed over the loci at b0 (L0) and at b1 (L1).
        const auto [L0, L1] = add_population_partial_logliks(s, e, j, b1);
        const double old = s.log_likelihood;
        s.log_likelihood = old - L0 + L1;
        const double R = beta_prior_ratio(b1, b0) + (L1 - L0);
        if (accept_move(R)) {
            s.acc_beta[j] += 1.0;
            accept_population_terms(s, e, j);
        } else {
            s.beta[j] = b0;
            s.log_likelihood = old;
        }
    }
}

namespace {

MoveResult move_alpha(ChainState& s, int i, const NormalStepDraws& d, const PendingTerms& pending) {
    const double a0 = s.alpha[i];
    const double a1 = a0 + d.step.value(0.0, s.var_prop_alpha[i]);
    s.alpha[i] = a1;
    const double R = add_locus_beta_density_changes(s, i, a1, alpha_prior_ratio(s, a1, a0), pending);
    if (accepts(R, d.decision.open())) {
        s.acc_alpha[i] += 1.0;
        accept_locus_terms(s, i, pending);
        return MoveResult{true, 0.0, 0.0};
    }
    s.alpha[i] = a0;
    return MoveResult{};
}

MoveResult move_alpha_codominant(ChainState& s, int i, const NormalStepDraws& d, const PendingTerms& pending) {
    const double a0 = s.alpha[i];
    const double a1 = a0 + d.step.value(0.0, s.var_prop_alpha[i]);
    s.alpha[i] = a1;
    // S summed over the populations at a0 (L0) and at a1 (L1).
    const auto [L0, L1] = locus_partial_logliks(s, i, a1, pending);
    const double R = alpha_prior_ratio(s, a1, a0) + (L1 - L0);
    if (accepts(R, d.decision.open())) {
        s.acc_alpha[i] += 1.0;
        accept_locus_terms(s, i, pending);
        return MoveResult{true, L0, L1};
    }
    s.alpha[i] = a0;
    return MoveResult{};
}

}  // namespace

void update_alpha_i(ChainState& s, Engine& e, int i) {
    e.fit(s);
    move_alpha(s, i, NormalStepDraws::plan(), e.pending_of(0));
}

void update_alpha_i_codominant(ChainState& s, Engine& e, int i) {
    e.fit(s);
    fold_partial_logliks(s, move_alpha_codominant(s, i, NormalStepDraws::plan(), e.pending_of(0)));
}

long long update_locus_effects(ChainState& s, Engine& e, bool included_only) {
    const int n =
        select_loci(s, e, [&](int i) { return !s.discarded_loci[i] && (!included_only || s.alpha_included[i]); });
    auto plan = [](int) { return NormalStepDraws::plan(); };
    if (is_codominant(s)) {
        sweep_loci<NormalStepDraws>(
            s, e, n, plan, [&](int i, const NormalStepDraws& d, const PendingTerms& p) { return move_alpha_codominant(s, i, d, p); },
            [&](int, const MoveResult& r) { fold_partial_logliks(s, r); });
    } else {
        sweep_loci<NormalStepDraws>(
            s, e, n, plan, [&](int i, const NormalStepDraws& d, const PendingTerms& p) { return move_alpha(s, i, d, p); },
            [](int, const MoveResult&) {});
    }
    return n;
}

}  // namespace tarnwick
