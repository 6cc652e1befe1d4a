// Reversible jumps of one locus between the neutral model (no locus effect,
// alpha[i] = 0) and the model with a locus effect. An addition draws the new
// effect from N(mean_alpha[i], var_alpha[i]), the pilot runs' estimate of its
// posterior; a removal sets it to 0. The model terms of adding and of
// removing the same effect are negatives of each other, so the pair of moves
// is reversible.
#include <cmath>

#include "genotype/RJupdates.hpp"
#include "genotype/likelihood.hpp"
#include "genotype/proposal.hpp"
#include "genotype/terms.hpp"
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

// Proposes the switch: stores the new effect, flips the model flag and
// returns the new effect.
double propose_switch(ChainState& s, int i, double v) {
    const double a1 = s.alpha_included[i] ? 0.0 : randgen.randNorm(s.mean_alpha[i], std::sqrt(v));
    s.alpha[i] = a1;
    s.alpha_included[i] = !s.alpha_included[i];
    return a1;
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

}  // namespace

void jump_model(ChainState& s, int i) {
    const double v = proposal_variance(s, i);
    const double a0 = s.alpha[i];
    const double a1 = propose_switch(s, i, v);
    double R = add_locus_beta_density_changes(s, i, a1, a0, 0.0);
    R = add_model_term(s, i, R, a1, a0, v);
    if (accept_move(R)) {
        accept_locus_terms(s, i);
    } else {
        undo_switch(s, i, a0);
    }
}

void jump_model_codominant(ChainState& s, int i) {
    const double v = proposal_variance(s, i);
    const double a0 = s.alpha[i];
    const double a1 = propose_switch(s, i, v);
    const auto [L0, L1] = locus_partial_logliks(s, i, a1, a0);
    const double old = s.log_likelihood;
    s.log_likelihood = old - L0 + L1;
    double R = L1 - L0;
    R = add_model_term(s, i, R, a1, a0, v);
    if (accept_move(R)) {
        accept_locus_terms(s, i);
    } else {
        undo_switch(s, i, a0);
        s.log_likelihood = old;
    }
}

}  // namespace tarnwick
