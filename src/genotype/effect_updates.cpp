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

// The effect moves of a block of populations (population_block_terms):
// their draws, in population order, each proposal stored as beta[j] while
// the block is evaluated and the current effect kept in the move's result.
void plan_population_moves(ChainState& s, Engine& e, int first, int count) {
    std::vector<NormalStepDraws>& plans = e.plans<NormalStepDraws>();
    for (int slot = 0; slot < count; ++slot) {
        const int j = first + slot;
        plans[slot] = NormalStepDraws::plan();
        e.result[slot] = MoveResult{false, s.beta[j], 0.0};
        s.beta[j] = s.beta[j] + plans[slot].step.value(0.0, s.var_prop_beta[j]);
    }
}

// The decision of the move of beta[j] (in `slot` of its block) on ratio R;
// a rejected move puts beta[j] back.
bool decide_population_move(ChainState& s, Engine& e, int j, int slot, double R) {
    const bool accepted = accepts(R, e.plans<NormalStepDraws>()[slot].decision.open());
    e.result[slot].accepted = accepted;
    if (accepted) {
        s.acc_beta[j] += 1.0;
    } else {
        s.beta[j] = e.result[slot].removed;
    }
    return accepted;
}

// The accepted moves' pending cells become current, side by side over the
// loci.
void accept_population_moves(ChainState& s, Engine& e, int first, int count) {
    bool any = false;
    for (int slot = 0; slot < count; ++slot) any = any || e.result[slot].accepted;
    if (!any) return;
    for_each_kept_locus(s, e, copy_grain(s), [&](int i) {
        for (int slot = 0; slot < count; ++slot)
            if (e.result[slot].accepted) accept_population_cell(s, i, first + slot, e.population_pending_of(s, slot, i));
    });
}

// The most sums a population move adds over the loci.
constexpr int most_population_sums = 2;

// The population-effect sweep, a block of populations at a time: the
// draws, evaluate(i, j, slot) for every kept cell of the block side by side
// (the next locus's cell fetched ahead: a population's cells lie a row
// apart), the `terms` sums of each move in locus order from the values
// start(j, slot, sums) gives them, then decide(j, slot, sums) in population
// order, then the accepted cells made current.
template <class Evaluate, class Start, class Decide>
void sweep_population_effects(ChainState& s, Engine& e, int terms, Evaluate evaluate, Start start, Decide decide) {
    e.fit(s);
    const int block = e.population_block();
    std::vector<double>& sums = e.population_sums;
    sums.resize(static_cast<std::size_t>(block) * most_population_sums);
    for (int first = 0; first < s.J; first += block) {
        const int count = std::min(block, s.J - first);
        plan_population_moves(s, e, first, count);
        population_block_terms(s, e, first, count, [&](int i, int j, int slot) {
            if (const double* next = next_locus_cell(s, i, j)) {
                __builtin_prefetch(next);
                __builtin_prefetch(next + s.terms.width[i + 1] - 1);
            }
            evaluate(i, j, slot);
        });
        for (int slot = 0; slot < count; ++slot) start(first + slot, slot, sums.data() + slot * terms);
        add_population_terms(s, e, count, terms, sums.data());
        for (int slot = 0; slot < count; ++slot) decide(first + slot, slot, sums.data() + slot * terms);
        accept_population_moves(s, e, first, count);
    }
}

}  // namespace

// D of every cell at the proposal, then R = prior ratio + D summed over the
// loci in locus order.
void update_beta(ChainState& s, Engine& e) {
    sweep_population_effects(
        s, e, 1,
        [&](int i, int j, int slot) {
            e.locus_term_of(s, slot, i) =
                population_beta_density_change(s, i, j, s.beta[j], e.population_pending_of(s, slot, i));
        },
        [&](int j, int slot, double* R) { R[0] = beta_prior_ratio(s.beta[j], e.result[slot].removed); },
        [&](int j, int slot, const double* R) { decide_population_move(s, e, j, slot, R[0]); });
}

// S at the current and the proposed effect (L0, L1), summed over the loci
// in locus order; log_likelihood follows in population order.
void update_beta_codominant(ChainState& s, Engine& e) {
    sweep_population_effects(
        s, e, 2,
        [&](int i, int j, int slot) {
            const PartialLoglikSums L =
                population_partial_logliks(s, i, j, s.beta[j], e.population_pending_of(s, slot, i));
            e.locus_term_of(s, slot, i) = L.L0;
            e.locus_term2_of(s, slot, i) = L.L1;
        },
        [](int, int, double* L) { L[0] = L[1] = 0.0; },
        [&](int j, int slot, const double* sums) {
            const PartialLoglikSums L{sums[0], sums[1]};
            const double old = s.log_likelihood;
            s.log_likelihood = old - L.L0 + L.L1;
            const double R = beta_prior_ratio(s.beta[j], e.result[slot].removed) + (L.L1 - L.L0);
            if (!decide_population_move(s, e, j, slot, R)) s.log_likelihood = old;
        });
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
    auto replay = [&](const LocusRecords& records, int i, SkippedWords& skipped) {
        const LocusRecord& r = records.loci[i];
        if (r.discarded || (included_only && !r.alpha_included)) return false;
        skipped.pass(NormalStepDraws::words);
        return true;
    };
    if (kind_traits(s.kind).allele_counts) {
        return sweep_loci<NormalStepDraws>(
            s, e, n, plan, [&](int i, const NormalStepDraws& d, const PendingTerms& p) { return move_alpha_codominant(s, i, d, p); },
            [&](int, const MoveResult& r) { fold_partial_logliks(s, r); }, replay);
    }
    return sweep_loci<NormalStepDraws>(
        s, e, n, plan, [&](int i, const NormalStepDraws& d, const PendingTerms& p) { return move_alpha(s, i, d, p); },
        [](int, const MoveResult&) {}, replay);
}

}  // namespace tarnwick
