// Reversible jumps of one locus between the neutral model (no locus effect,
// alpha[i] = 0) and the model with a locus effect. An addition draws the new
// effect from N(mean_alpha[i], var_alpha[i]), the pilot runs' estimate of its
// posterior; a removal sets it to 0. The model terms of adding and of
// removing the same effect are negatives of each other, so the pair of moves
// is reversible.
#include <cmath>
#include <cstddef>

#include "genotype/RJupdates.hpp"
#include "genotype/locus_moves.hpp"

#include "engine/sweep.hpp"
#include "model/current_terms.hpp"
#include "model/intensity_values.hpp"
#include "model/likelihood.hpp"
#include "model/model_constants.hpp"
#include "model/logit_frequency.hpp"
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
    return v > 0.0 ? v : jump_fallback_variance;
}

// ln q(a): log density of the proposal of a new effect.
double log_proposal(double a, double m, double v) {
    return -((a - m) * (a - m)) / (2.0 * v) - 0.5 * std::log(two_pi * v);
}

}  // namespace

// The draws of a switch: the new effect (none for a removal, which sets it
// to 0), then the acceptance uniform.
SwitchDraws plan_switch(const ChainState& s, int i) {
    SwitchDraws d;
    if (!s.alpha_included[i]) d.effect = plan_normal();
    d.decision = plan_uniform();
    return d;
}

namespace {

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

}  // namespace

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

namespace {

// -logit_freq, at a locus whose counted allele is rare or near fixation
// (s.jump_moves_freq): the switch also moves every population frequency in
// the locus's tail, below the ancestral one (or above it), by
// tail_logit_map (model/proposal.hpp), so that the frequencies fit the new
// theta. The ratio then holds, besides the model term, the change of the
// data's log-likelihood, the change of the Beta densities from (theta0, p0)
// to (theta1, p1), taken as D(theta1, theta0) at p0 plus the change from p0
// to p1 at theta1, and the map's Jacobian. The proposed terms of every cell
// are kept pending in the locus's cells (theta side, ln p and ln(1 - p), the
// logit, the band or SNP terms) and in p.values (band intensities), and
// become current together on acceptance; a rejection puts the logits back
// from the current cells.
double mapped_data_change(ChainState& s, int i, const PendingTerms& pending, MoveResult& out) {
    if (s.kind == DataKind::dominant) {
        double dL = 0.0;
        for (int j = 0; j < s.J; ++j) {
            const BandChange band = band_change(s, i, j);
            double* cell = pending_cell(s, pending, i, j);
            cell[DominantCell::log_P] = band.proposed.log_P;
            cell[DominantCell::log_1mP] = band.proposed.log_1mP;
            dL += band.dL;
        }
        out = MoveResult{true, 0.0, dL};
        return dL;
    }
    const double L0 = current_locus_cells_loglik(s, i);
    const double L1 = proposed_locus_cells_loglik(s, i, pending);
    out = MoveResult{true, L0, L1};
    return L1 - L0;
}

void accept_mapped_cells(ChainState& s, int i, const PendingTerms& pending) {
    accept_locus_terms(s, i, pending);
    for (int j = 0; j < s.J; ++j) {
        const double* cell = pending_cell(s, pending, i, j);
        const FrequencyTerms p{cell[Cell::theta], cell[BandCell::log_p], cell[BandCell::log_1mp]};
        s.pop[j].locus[i].freq = printed_frequency({p.log_p, p.log_1mp});
        if (s.kind == DataKind::dominant) {
            accept_band_frequency(s, i, j, p, BandTerms{cell[DominantCell::log_P], cell[DominantCell::log_1mP]});
        } else {
            accept_frequency(s, i, j, p.log_p, p.log_1mp);
        }
    }
    if (s.kind != DataKind::dominant) accept_locus_values(s, i, pending);
}

void put_back_logits(ChainState& s, int i, int up_to) {
    const int at = logit_entry(s, i);
    for (int j = 0; j < up_to; ++j) s.pop[j].locus[i].logit = s.terms.cell(i, j)[at];
}

// The tail a locus's jumps move, in the coordinates y = sign x in which it
// is the lower one: the logit c of the ancestral frequency there, and ln of
// its rare side (ln q, or ln(1 - q) in the mirror image).
struct TailFrame {
    double sign, c, log_q;
};
TailFrame tail_frame(const ChainState& s, int i) {
    const double q = s.freq_ancestral[i];
    const double log_q = std::log(q);
    const double log_1mq = std::log(1.0 - q);
    if (s.jump_moves_freq[i] == jump_tail_upper) return {-1.0, log_1mq - log_q, log_1mq};
    return {1.0, log_q - log_1mq, log_q};
}

// ln of a cell's rare side: ln p in the lower tail, ln(1 - p) in the upper.
double log_rare_side(const TailFrame& t, double log_p, double log_1mp) { return t.sign > 0.0 ? log_p : log_1mp; }

MoveResult switch_model_moving_frequencies(ChainState& s, int i, const SwitchDraws& d, const PendingTerms& pending) {
    const double v = proposal_variance(s, i);
    const double a0 = s.alpha[i];
    const double a1 = switched_effect(s, i, d, v);
    const double r = std::exp(a1 - a0);
    const double q = s.freq_ancestral[i];
    const TailFrame tail = tail_frame(s, i);
    double jacobian = 0.0;
    for (int j = 0; j < s.J; ++j) {
        double& x = s.pop[j].locus[i].logit;
        const double y0 = tail.sign * x;
        double x1 = x;
        if (y0 < tail.c) {
            const TailMap m = tail_logit_map(y0, tail.c, tail.log_q, r);
            if (!m.ok) {
                put_back_logits(s, i, j);
                return MoveResult{};
            }
            x1 = tail.sign * m.x1;
        }
        const FrequencySides p1 = frequency_sides(x1);
        double* cell = pending_cell(s, pending, i, j);
        cell[BandCell::log_p] = p1.log_p;
        cell[BandCell::log_1mp] = p1.log_1mp;
        if (y0 < tail.c) {
            const FrequencyTerms now = frequency_terms_now(s, i, j);
            jacobian = jacobian + (std::log(r) + (log_rare_side(tail, p1.log_p, p1.log_1mp)
                                                  - log_rare_side(tail, now.log_p, now.log_1mp)));
        }
        x = x1;
    }
    propose_switch(s, i, a1);
    double R = add_locus_beta_density_changes(s, i, a1, 0.0, pending);
    for (int j = 0; j < s.J; ++j) {
        const FrequencyTerms now = frequency_terms_now(s, i, j);
        const double* cell = pending_cell(s, pending, i, j);
        const double theta1 = cell[Cell::theta];
        R = R + (theta1 * q - 1.0) * (cell[BandCell::log_p] - now.log_p)
              + (theta1 * (1.0 - q) - 1.0) * (cell[BandCell::log_1mp] - now.log_1mp);
    }
    MoveResult accepted;
    R = R + jacobian + mapped_data_change(s, i, pending, accepted);
    R = add_model_term(s, i, R, a1, a0, v);
    if (accepts(R, d.decision.open())) {
        accept_mapped_cells(s, i, pending);
        return accepted;
    }
    put_back_logits(s, i, s.J);
    undo_switch(s, i, a0);
    return MoveResult{};
}

bool jump_moves_frequencies(const ChainState& s, int i) {
    return s.logit_freq && static_cast<std::size_t>(i) < s.jump_moves_freq.size() && s.jump_moves_freq[i];
}

}  // namespace

// The in-order step of a switch of the dominant or a matrix kind: only a
// switch that moved the frequencies changes the data's log-likelihood.
void fold_switch(ChainState& s, int i, const MoveResult& r) {
    if (r.accepted && jump_moves_frequencies(s, i)) s.log_likelihood = s.log_likelihood + (r.added - r.removed);
}

MoveResult switch_model_of_kind(ChainState& s, int i, const SwitchDraws& d, const PendingTerms& pending) {
    return jump_moves_frequencies(s, i) ? switch_model_moving_frequencies(s, i, d, pending)
                                        : switch_model(s, i, d, pending);
}

void jump_models(ChainState& s, Engine& e) {
    const int n = select_kept_loci(s, e);
    auto plan = [&](int i) { return plan_switch(s, i); };
    // A removal draws its decision only, an addition the new effect first.
    auto replay = [](const LocusRecords& records, int i, SkippedWords& skipped) {
        const LocusRecord& r = records.loci[i];
        if (r.discarded) return false;
        skipped.pass(r.alpha_included ? 1 : 3);
        return true;
    };
    if (kind_traits(s.kind).allele_counts) {
        sweep_loci<SwitchDraws>(
            s, e, n, plan,
            [&](int i, const SwitchDraws& d, const PendingTerms& p) { return switch_model_codominant(s, i, d, p); },
            [&](int, const MoveResult& r) { fold_partial_logliks(s, r); }, replay);
    } else {
        sweep_loci<SwitchDraws>(
            s, e, n, plan,
            [&](int i, const SwitchDraws& d, const PendingTerms& p) { return switch_model_of_kind(s, i, d, p); },
            [&](int i, const MoveResult& r) { fold_switch(s, i, r); }, replay);
    }
    share_locus_records(s, e);
}

}  // namespace tarnwick
