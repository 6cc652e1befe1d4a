// Reversible jumps of one locus between the neutral model (no locus effect,
// alpha[i] = 0) and the model with a locus effect. An addition draws the new
// effect from N(mean_alpha[i], var_alpha[i]), the pilot runs' estimate of its
// posterior; a removal sets it to 0. The model terms of adding and of
// removing the same effect are negatives of each other, so the pair of moves
// is reversible.
#include <cmath>

#include "genotype/RJupdates.hpp"

#include "engine/sweep.hpp"
#include "model/likelihood.hpp"
#include "model/move.hpp"
#include "model/proposal.hpp"
#include "model/terms.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// Variance of the proposal of a new effect. A pilot estimate that is not
// positive (the effect never moved in the later pilot runs, or the rounding
// of its sums) falls back to the variance used before any pilot run. The
// same value serves additions and removals, so the jumps stay reversible.
double proposal_variance(const ChainState& s, int i) {
    const double v = s.var_alpha[i];
    return v > 0.0 ? v : 5.0;
}

// ln q(a): log density of the proposal of a new effect.
double log_proposal(double a, double m, double v) {
    return -((a - m) * (a - m)) / (2.0 * v) - 0.5 * std::log(6.283185307179586 * v);
}

// The draws of a switch: the new effect (none for a removal, which sets it
// to 0), then the acceptance uniform.
SwitchDraws plan_switch(const ChainState& s, int i) {
    SwitchDraws d;
    if (!s.alpha_included[i]) d.effect = plan_normal();
    d.decision = plan_uniform();
    return d;
}

// The new effect of a planned switch: 0 for a removal, the planned draw from
// N(mean_alpha[i], var_alpha[i]) for an addition.
double switched_effect(const ChainState& s, int i, const SwitchDraws& d, double v) {
    return s.alpha_included[i] ? 0.0 : d.effect.value(s.mean_alpha[i], std::sqrt(v));
}

// Proposes the switch: stores the new effect a1 and flips the model flag.
void propose_switch(ChainState& s, int i, double a1) {
    s.alpha[i] = a1;
    s.alpha_included[i] = !s.alpha_included[i];
}

// Adds the prior and proposal densities of the effect and the prior odds of
// the two models to R.
double add_model_term(const ChainState& s, int i, double R, double a1, double a0, double v) {
    const double m = s.mean_alpha[i];
    if (s.alpha_included[i]) {
        return R + log_prior_alpha(s, a1) - log_proposal(a1, m, v) - std::log(s.prior_odds);
    }
    return R + log_proposal(a0, m, v) - log_prior_alpha(s, a0) + std::log(s.prior_odds);
}

void undo_switch(ChainState& s, int i, double a0) {
    s.alpha[i] = a0;
    s.alpha_included[i] = !s.alpha_included[i];
}

MoveResult switch_model(ChainState& s, int i, const SwitchDraws& d, const PendingTerms& pending) {
    const double v = proposal_variance(s, i);
    const double a0 = s.alpha[i];
    const double a1 = switched_effect(s, i, d, v);
    propose_switch(s, i, a1);
    double R = add_locus_beta_density_changes(s, i, a1, 0.0, pending);
    R = add_model_term(s, i, R, a1, a0, v);
    if (accepts(R, d.decision.open())) {
        accept_locus_terms(s, i, pending);
        return MoveResult{true, 0.0, 0.0};
    }
    undo_switch(s, i, a0);
    return MoveResult{};
}

MoveResult switch_model_codominant(ChainState& s, int i, const SwitchDraws& d, const PendingTerms& pending) {
    const double v = proposal_variance(s, i);
    const double a0 = s.alpha[i];
    const double a1 = switched_effect(s, i, d, v);
    propose_switch(s, i, a1);
    const auto [L0, L1] = locus_partial_logliks(s, i, a1, pending);
    double R = L1 - L0;
    R = add_model_term(s, i, R, a1, a0, v);
    if (accepts(R, d.decision.open())) {
        accept_locus_terms(s, i, pending);
        return MoveResult{true, L0, L1};
    }
    undo_switch(s, i, a0);
    return MoveResult{};
}

}  // namespace

void jump_model(ChainState& s, Engine& e, int i) {
    e.fit(s);
    switch_model(s, i, plan_switch(s, i), e.pending_of(0));
}

void jump_model_codominant(ChainState& s, Engine& e, int i) {
    e.fit(s);
    fold_partial_logliks(s, switch_model_codominant(s, i, plan_switch(s, i), e.pending_of(0)));
}

void jump_models(ChainState& s, Engine& e) {
    const int n = select_kept_loci(s, e);
    auto plan = [&](int i) { return plan_switch(s, i); };
    if (is_codominant(s)) {
        sweep_loci<SwitchDraws>(
            s, e, n, plan,
            [&](int i, const SwitchDraws& d, const PendingTerms& p) { return switch_model_codominant(s, i, d, p); },
            [&](int, const MoveResult& r) { fold_partial_logliks(s, r); });
    } else {
        sweep_loci<SwitchDraws>(
            s, e, n, plan, [&](int i, const SwitchDraws& d, const PendingTerms& p) { return switch_model(s, i, d, p); },
            [](int, const MoveResult&) {});
    }
}

}  // namespace tarnwick
