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

#include "engine/population_sweep.hpp"
#include "engine/sweep.hpp"
#include "model/current_terms.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/locus_moves.hpp"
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

// The move of beta[j]: a normal step of scale var_prop_beta[j]; a rejection
// puts beta[j] back.
PopulationProposal propose_beta(ChainState& s, int j, const NormalStepDraws& d) {
    const double b0 = s.beta[j];
    s.beta[j] = b0 + d.step.value(0.0, s.var_prop_beta[j]);
    return {b0, beta_prior_ratio(s.beta[j], b0)};
}

bool decide_beta(ChainState& s, int j, const NormalStepDraws& d, const PopulationProposal& p, double R) {
    if (accepts(R, d.decision.open())) {
        s.acc_beta[j] += 1.0;
        return true;
    }
    s.beta[j] = p.old;
    return false;
}

// Dominant and matrix kinds: D of every cell at the proposal; R = prior
// ratio + D summed over the loci in locus order.
struct BetaMove {
    using Draws = NormalStepDraws;
    static constexpr int sums = 1;
    static constexpr PopulationPending pending = PopulationPending::cells;
    static constexpr bool evaluates = true;
    static constexpr bool accept_computes = false;
    ChainState& s;

    PopulationProposal propose(int j, const Draws& d) { return propose_beta(s, j, d); }
    void start(int, const PopulationProposal& p, double* R) const { R[0] = p.ratio; }
    void evaluate_range(int j, const PopulationSpan& span) const {
        population_beta_density_changes(s, j, s.beta[j], span);
    }
    void add(int, int, const PopulationCell& c, double* R) const { R[0] = R[0] + c.term(0); }
    bool decide(int j, const Draws& d, const PopulationProposal& p, const double* R) {
        return decide_beta(s, j, d, p, R[0]);
    }
    void accept(int i, int j, const PopulationCell& c) { accept_population_cell(s, i, j, c.cell); }
};

// Codominant kind: S at the current and the proposed effect (L0, L1), summed
// over the loci in locus order; log_likelihood follows in population order.
struct CodominantBetaMove {
    using Draws = NormalStepDraws;
    static constexpr int sums = 2;
    static constexpr PopulationPending pending = PopulationPending::cells;
    static constexpr bool evaluates = true;
    static constexpr bool accept_computes = false;
    ChainState& s;

    PopulationProposal propose(int j, const Draws& d) { return propose_beta(s, j, d); }
    void start(int, const PopulationProposal&, double* L) const { L[0] = L[1] = 0.0; }
    void evaluate_range(int j, const PopulationSpan& span) const {
        population_partial_logliks(s, j, s.beta[j], span);
    }
    void add(int, int, const PopulationCell& c, double* L) const {
        L[0] = L[0] + c.term(0);
        L[1] = L[1] + c.term(1);
    }
    bool decide(int j, const Draws& d, const PopulationProposal& p, const double* sums) {
        const PartialLoglikSums L{sums[0], sums[1]};
        const double old = s.log_likelihood;
        s.log_likelihood = old - L.L0 + L.L1;
        const double R = p.ratio + (L.L1 - L.L0);
        if (decide_beta(s, j, d, p, R)) return true;
        s.log_likelihood = old;
        return false;
    }
    void accept(int i, int j, const PopulationCell& c) { accept_population_cell(s, i, j, c.cell); }
};

}  // namespace

void update_beta(ChainState& s, Engine& e) {
    BetaMove move{s};
    sweep_populations(s, e, move);
}

void update_beta_codominant(ChainState& s, Engine& e) {
    CodominantBetaMove move{s};
    sweep_populations(s, e, move);
}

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
