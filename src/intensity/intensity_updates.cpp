#include "intensity/intensity_updates.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/current_terms.hpp"
#include "engine/population_sweep.hpp"
#include "engine/sweep.hpp"
#include "model/move.hpp"
#include "model/proposal.hpp"
#include "model/intensity_likelihood.hpp"
#include "model/intensity_values.hpp"
#include "model/logit_frequency.hpp"
#include "model/logit_frequency_move.hpp"
#include "model/model_constants.hpp"
#include "random/mtrand.hpp"

// Every move follows one pattern: save the parameter and log_likelihood,
// compute the likelihood of the values the parameter touches before (L_old)
// and after (L_new) the proposal, set log_likelihood = saved + (L_new -
// L_old), build the log acceptance ratio, and let the acceptance test (the
// last draw of the move) decide. A rejection puts the parameter and
// log_likelihood back exactly.
//
// The moves of mu, delta and the sigmas take L_old from locus_likelihood[i]
// and store L_new there on acceptance. The moves of f and of the frequencies
// neither read nor write it, so after they accept, locus_likelihood (and
// through it log_likelihood) lags the state until the driver's next full
// recomputation.
//
// Each sweep runs in the three steps of engine/sweep.hpp: the draws of every
// move planned in order, the moves evaluated side by side (a move touches
// only its own locus, or cell), log_likelihood folded in order. The moves of
// f are population moves (engine/population_sweep.hpp).
//
// The sums over individuals come from intensity_values.hpp: the current
// side of the moves of f and of the frequencies from the kept values, the
// proposed side of every move computed and kept pending until the move is
// decided.

namespace tarnwick {

namespace {

constexpr double sigma_min = 1.0e-6;

// The draws of a Cauchy random-walk step of scale e around old: drawn again
// (always from old, one uniform per attempt) until it falls strictly inside
// (lo, hi), then the acceptance uniform. Terminates with probability one as
// long as lo < hi.
CauchyStepDraws plan_cauchy_step(double old, double e, double lo, double hi) {
    CauchyStepDraws d;
    for (;;) {
        const double u = randgen.randDblExc();
        d.value = old + e * std::tan(cauchy_step_pi * (u - 0.5));
        if (lo < d.value && d.value < hi) break;
        ++d.redraws;
    }
    d.decision = plan_uniform();
    return d;
}

// Up to the factor 1/pi, the mass that a Cauchy proposal of scale e around
// v puts inside (lo, hi): the normaliser of the truncated proposal.
double cauchy_mass(double v, double e, double lo, double hi) {
    return std::atan((hi - v) / e) - std::atan((lo - v) / e);
}

// A move of one locus's parameter leaves log_likelihood = old + (L_new - L_old).
void fold_change(ChainState& s, const MoveResult& r) {
    if (r.accepted) s.log_likelihood = s.log_likelihood + (r.added - r.removed);
}

// The shared move of sigma1 and sigma2: a log-scale normal step, held at
// 1e-6 or more, under an exponential prior of mean 0.05.
void update_sigma_intensity(ChainState& s, Engine& e, std::vector<double>& sigma,
                            const std::vector<double>& var_prop, std::vector<double>& acc) {
    auto plan = [](int) { return NormalStepDraws::plan(); };
    auto move = [&](int i, const NormalStepDraws& d, const PendingTerms& pending) {
        const double old = sigma[i];
        const double L_old = s.locus_likelihood[i];

        double proposed = old * std::exp(d.step.value(0.0, var_prop[i]));
        if (proposed <= sigma_min) proposed = sigma_min;
        sigma[i] = proposed;

        const double L_new = proposed_locus_loglik(s, i, pending);

        // ln new - ln old is the Jacobian of the multiplicative step,
        // taken with the clamped value when the clamp applied.
        const double R = std::log(proposed) + (L_new - L_old) - std::log(old) +
                         (old - proposed) / sigma_prior_mean;
        if (accepts(R, d.decision.open())) {
            s.locus_likelihood[i] = L_new;
            acc[i] += 1.0;
            accept_locus_values(s, i, pending);
            return MoveResult{true, L_old, L_new};
        }
        sigma[i] = old;
        return MoveResult{};
    };
    sweep_loci<NormalStepDraws>(s, e, select_kept_loci(s, e), plan, move,
                                [&](int, const MoveResult& r) { fold_change(s, r); },
                                replay_kept_locus<NormalStepDraws>);
}

// -logit_freq, the matrix kinds' data term: the change of the sum over the
// cell's individuals, its proposed values (or SNP terms) kept pending.
struct IntensityDataTerm {
    ChainState& s;
    int i, j;
    const PendingTerms& pending;

    double change(const FrequencyForms&) const {
        const double L_old = current_cell_loglik(s, i, j);
        const double L_new = proposed_cell_loglik(s, i, j, pending);
        return L_new - L_old;
    }
    void accept(const FrequencyTerms& p1) const {
        accept_frequency(s, i, j, p1.log_p, p1.log_1mp);
        accept_cell_values(s, i, j, pending);
    }
};

// A window move of the frequency of cell (i, j) proposed and stored, its
// logs to be taken with other cells': ln p and ln(1 - p) (1 - p in single
// precision) at the proposal, then of SNP codes the genotype probabilities'.
constexpr int window_log_arguments = 5;
struct FrequencyWindowProposal {
    WindowStepDraws draws;
    float old_stored;
    FrequencyTerms now;
    double L_old, forward_width, backward_width;
    std::size_t logs;  // how many arguments it gathered
};

FrequencyWindowProposal propose_frequency_window(ChainState& s, int i, int j, const WindowStepDraws& d, double* x) {
    float& freq = s.pop[j].locus[i].freq;
    const float old_stored = freq;
    const double old = static_cast<double>(old_stored);
    const double e = s.e_freq[i][j];
    const Window fwd = window(old, e, freq_min, freq_max);
    // theta, ln old and ln(1 - old) of the current state.
    const FrequencyTerms now = frequency_terms_now(s, i, j);

    const double L_old = current_cell_loglik(s, i, j);

    freq = static_cast<float>(clamp_freq(fwd.lo + d.step.closed() * fwd.width));
    // From here on the move works with the value as stored.
    const float new_stored = freq;
    const double nw = static_cast<double>(new_stored);
    const double wb = window(nw, e, freq_min, freq_max).width;

    const float one_minus_new = 1.0f - new_stored;
    x[0] = nw;
    x[1] = static_cast<double>(one_minus_new);
    std::size_t n = 2;
    if (s.kind == DataKind::snp) {
        float P[3];
        snp_genotype_probabilities(s, i, j, P);
        for (int g = 0; g < 3; ++g) x[n++] = static_cast<double>(P[g]);
    }
    return {d, old_stored, now, L_old, fwd.width, wb, n};
}

// The decision from the logs of the proposal's arguments.
MoveResult decide_frequency_window(ChainState& s, int i, int j, const FrequencyWindowProposal& m, const double* logs,
                                   const PendingTerms& pending) {
    const IntensityCell cell = s.kind == DataKind::snp ? snp_cell_of(s, logs + 2) : intensity_cell(s, i, j);
    const double L_old = m.L_old;
    const double L_new = proposed_cell_loglik(s, i, j, cell, pending);

    const double theta = m.now.theta;
    const double p = s.freq_ancestral[i];
    const double log_new = logs[0];
    const LogWidths log_width = log_widths(m.forward_width, m.backward_width);
    const double R =
        (log_new - m.now.log_p) * (theta * p - 1.0) + (L_new - L_old) +
        (logs[1] - m.now.log_1mp) *
            (theta * (1.0 - p) - 1.0) +
        log_width.before - log_width.after;
    if (accepts(R, m.draws.decision.open())) {
        s.acc_freq[i][j] += 1.0;
        // The Beta densities of the effect moves take ln(1 - p) with
        // 1 - p formed in double, unlike the single-precision one above.
        const double one_minus = 1.0 - static_cast<double>(s.pop[j].locus[i].freq);
        double log_1mp;
        s.kernels->log(&one_minus, &log_1mp, 1);
        accept_frequency(s, i, j, log_new, log_1mp);
        accept_cell_values(s, i, j, pending);
        return MoveResult{true, L_old, L_new};
    }
    s.pop[j].locus[i].freq = m.old_stored;
    return MoveResult{};
}

}  // namespace

// Band-allele frequency of each locus in each population: a window move on
// [1e-6, 0.999999] under the Beta(theta p, theta (1 - p)) prior around the
// ancestral frequency p; with -logit_freq the logit move above.
// The draws of a window move: the window offset and the acceptance uniform.
// The cells of a locus are independent moves: they are proposed a batch at
// a time, their logs taken in one kernel call, then decided in turn.
void update_freq_intensity(ChainState& s, Engine& engine) {
    if (s.logit_freq) {
        sweep_cells<NormalStepDraws>(s, engine,
                                     [&](int i, int j, const NormalStepDraws& d, const PendingTerms& pending) {
                                         IntensityDataTerm data{s, i, j, pending};
                                         return logit_freq_move(s, i, j, d, data);
                                     });
        return;
    }
    sweep_cell_rows<WindowStepDraws>(s, engine, [&](int i, const CellRow<WindowStepDraws>& row,
                                                     const PendingTerms& pending) {
        constexpr int batch = 16;
        FrequencyWindowProposal m[batch];
        double x[window_log_arguments * batch];
        double l[window_log_arguments * batch];
        for (int j0 = 0; j0 < s.J; j0 += batch) {
            const int n = std::min(batch, s.J - j0);
            std::size_t used = 0;
            for (int c = 0; c < n; ++c) {
                m[c] = propose_frequency_window(s, i, j0 + c, row.draws(j0 + c), x + used);
                used += m[c].logs;
            }
            s.kernels->log(x, l, used);
            used = 0;
            for (int c = 0; c < n; ++c) {
                row.result(j0 + c, decide_frequency_window(s, i, j0 + c, m[c], l + used, pending));
                used += m[c].logs;
            }
        }
    });
}

// Inbreeding coefficient of each population: a window move on [0, 1] under
// a flat prior, judged on every kept locus of the population (L_old and
// L_new summed over the loci in locus order); log_likelihood follows in
// population order.
//
// The move of f[j] reads and writes only population j's values. Band
// intensities cost much per individual: the populations are moved one after
// another, each computing its cells side by side. A SNP code costs a
// lookup, and the sums over individuals that must run in order are most of
// the move: there the populations of a block are moved side by side, each
// over its loci in order.
namespace {

template <PopulationPending Pending, bool Evaluates>
struct FisIntensityMove {
    using Draws = WindowStepDraws;
    static constexpr int sums = 2;
    static constexpr PopulationPending pending = Pending;
    static constexpr bool evaluates = Evaluates;
    static constexpr bool accept_computes = false;
    ChainState& s;

    PopulationProposal propose(int j, const Draws& d) {
        const double width = s.e_f[j];
        const Window fwd = window(s.f[j], width, 0.0, 1.0);
        const double old = s.f[j];
        s.f[j] = fwd.lo + d.step.open() * fwd.width;
        return {old, std::log(fwd.width) - std::log(window(s.f[j], width, 0.0, 1.0).width)};
    }
    void start(int, const PopulationProposal&, double* L) const { L[0] = L[1] = 0.0; }
    bool decide(int j, const Draws& d, const PopulationProposal& p, const double* L) {
        const double L_old = L[0], L_new = L[1];
        const double R = p.ratio + (L_new - L_old);
        if (accepts(R, d.decision.open())) {
            s.acc_f[j] += 1.0;
            s.log_likelihood = s.log_likelihood + (L_new - L_old);
            return true;
        }
        s.f[j] = p.old;
        return false;
    }
};

// Band intensities: each cell's proposed values computed side by side, then
// summed in locus order.
struct FisBandMove : FisIntensityMove<PopulationPending::values, true> {
    void evaluate(int i, int j, const PopulationCell& c) const { propose_population_cell_values(s, i, j, c.values); }
    void add(int i, int j, const PopulationCell& c, double* L) const {
        L[0] = add_current_cell_loglik(s, i, j, L[0]);
        L[1] = add_population_cell_values(s, i, j, c.values, L[1]);
    }
    void accept(int i, int j, const PopulationCell& c) { accept_population_cell_values(s, i, j, c.values); }
};

// SNP codes: each cell's proposed terms computed as the sum reaches it.
struct FisSnpMove : FisIntensityMove<PopulationPending::cells, false> {
    void add(int i, int j, const PopulationCell& c, double* L) const {
        L[0] = add_current_cell_loglik(s, i, j, L[0]);
        L[1] = add_proposed_cell_loglik_snp(s, i, j, c.cell, L[1]);
    }
    void accept(int i, int j, const PopulationCell& c) { accept_cell_snp_terms(s, i, j, c.cell); }
};

}  // namespace

void update_f_intensity(ChainState& s, Engine& e) {
    if (s.kind == DataKind::snp) {
        FisSnpMove move{{s}};
        sweep_populations(s, e, move);
    } else {
        FisBandMove move{{s}};
        sweep_populations(s, e, move);
    }
}

// Heterozygote location of each locus: a Cauchy step truncated to
// (abscence_pc, 1). The prior is the normal density of delta with mean mu
// and standard deviation mu/10 (its normalising factor left out). The
// threshold must lie below 1 for a proposal to exist; the command line
// refuses any other.
void update_mu_intensity(ChainState& s, Engine& engine) {
    const double t = static_cast<double>(s.abscence_pc);
    auto plan = [&](int i) { return plan_cauchy_step(s.mu[i], s.e_mu[i], t, 1.0); };
    auto move = [&](int i, const CauchyStepDraws& d, const PendingTerms& pending) {
        const double old = s.mu[i];
        const double e = s.e_mu[i];
        const double Z_old = cauchy_mass(old, e, t, 1.0);
        const double L_old = s.locus_likelihood[i];

        s.mu[i] = d.value;
        const double nw = s.mu[i];
        const double Z_new = cauchy_mass(nw, e, t, 1.0);

        const double L_new = proposed_locus_loglik(s, i, pending);

        const double delta = s.delta[i];
        const double dev_old = (delta - old) * (delta - old);
        const double dev_new = (delta - nw) * (delta - nw);
        const double R = delta_prior_precision_scale * dev_old / (2.0 * (old * old)) + (L_new - L_old) -
                         delta_prior_precision_scale * dev_new / (2.0 * (nw * nw)) + std::log(Z_old) -
                         std::log(Z_new);
        if (accepts(R, d.decision.open())) {
            s.locus_likelihood[i] = L_new;
            s.acc_mu[i] += 1.0;
            accept_locus_values(s, i, pending);
            return MoveResult{true, L_old, L_new};
        }
        s.mu[i] = old;
        return MoveResult{};
    };
    auto replay = [&](const LocusRecords& records, int i, SkippedWords& skipped) {
        if (records.loci[i].discarded) return false;
        skipped.flush();
        plan_cauchy_step(records.cauchy[i].mu, records.cauchy[i].e_mu, t, 1.0);
        return true;
    };
    // The records of mu are next read by the next iteration's sweep of mu:
    // they are shared with those of delta, after the delta sweep.
    sweep_loci<CauchyStepDraws>(s, engine, select_kept_loci(s, engine), plan, move,
                                [&](int, const MoveResult& r) { fold_change(s, r); }, replay);
}

// Shift of the homozygote component above mu: a Cauchy step truncated to
// (0, 1), under the same normal prior of delta around mu.
void update_delta_intensity(ChainState& s, Engine& engine) {
    auto plan = [&](int i) { return plan_cauchy_step(s.delta[i], s.e_delta[i], 0.0, 1.0); };
    auto move = [&](int i, const CauchyStepDraws& d, const PendingTerms& pending) {
        const double old = s.delta[i];
        const double e = s.e_delta[i];
        const double Z_old = cauchy_mass(old, e, 0.0, 1.0);
        const double L_old = s.locus_likelihood[i];

        s.delta[i] = d.value;
        const double nw = s.delta[i];
        const double Z_new = cauchy_mass(nw, e, 0.0, 1.0);

        const double L_new = proposed_locus_loglik(s, i, pending);

        const double mu = s.mu[i];
        const double R = delta_prior_precision_scale * (old - nw) * (old + nw - 2.0 * mu) / (2.0 * (mu * mu)) +
                         (L_new - L_old) + std::log(Z_old) - std::log(Z_new);
        if (accepts(R, d.decision.open())) {
            s.locus_likelihood[i] = L_new;
            s.acc_delta[i] += 1.0;
            accept_locus_values(s, i, pending);
            return MoveResult{true, L_old, L_new};
        }
        s.delta[i] = old;
        return MoveResult{};
    };
    auto replay = [](const LocusRecords& records, int i, SkippedWords& skipped) {
        if (records.loci[i].discarded) return false;
        skipped.flush();
        plan_cauchy_step(records.cauchy[i].delta, records.cauchy[i].e_delta, 0.0, 1.0);
        return true;
    };
    sweep_loci<CauchyStepDraws>(s, engine, select_kept_loci(s, engine), plan, move,
                                [&](int, const MoveResult& r) { fold_change(s, r); }, replay);
    // With the sweeps shared: the records of mu and delta, both moved by now.
    share_locus_records(s, engine);
}

void update_sigma1_intensity(ChainState& s, Engine& e) {
    update_sigma_intensity(s, e, s.sigma1, s.var_prop_sigma1, s.acc_sigma1);
}

void update_sigma2_intensity(ChainState& s, Engine& e) {
    update_sigma_intensity(s, e, s.sigma2, s.var_prop_sigma2, s.acc_sigma2);
}

}  // namespace tarnwick
