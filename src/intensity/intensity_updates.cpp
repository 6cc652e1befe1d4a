#include "intensity/intensity_updates.hpp"

#include <cmath>
#include <vector>

#include "genotype/current_terms.hpp"
#include "data/sweep.hpp"
#include "genotype/proposal.hpp"
#include "intensity/intensity_likelihood.hpp"
#include "intensity/intensity_values.hpp"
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
// Each sweep runs in the three steps of data/sweep.hpp: the draws of every
// move planned in order, the moves evaluated side by side (a move touches
// only its own locus, or cell), log_likelihood folded in order. The moves of
// f run one population after another, their sums over loci side by side.
//
// The sums over individuals come from intensity_values.hpp: the current
// side of the moves of f and of the frequencies from the kept values, the
// proposed side of every move computed and kept pending until the move is
// decided.

namespace tarnwick {

namespace {

constexpr double freq_min = 1.0e-6;
constexpr double freq_max = 0.999999;
constexpr double sigma_min = 1.0e-6;

// A Cauchy random-walk step of scale e around old, drawn again (always from
// old, one uniform per attempt) until it falls strictly inside (lo, hi).
// Terminates with probability one as long as lo < hi.
double cauchy_step_inside(double old, double e, double lo, double hi) {
    double v;
    do {
        const double u = randgen.randDblExc();
        v = old + e * std::tan(3.14159265358979 * (u - 0.5));
    } while (!(lo < v && v < hi));
    return v;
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
void update_sigma_intensity(ChainState& s, std::vector<double>& sigma,
                            const std::vector<double>& var_prop, std::vector<double>& acc) {
    auto plan = [](int, PlannedMove& m) { plan_normal_step(m); };
    auto move = [&](int i, const PlannedMove& m, int worker) {
        const double old = sigma[i];
        const double L_old = s.locus_likelihood[i];

        double proposed = old * std::exp(planned_normal(m, 0.0, var_prop[i]));
        if (proposed <= sigma_min) proposed = sigma_min;
        sigma[i] = proposed;

        const double L_new = proposed_locus_loglik(s, i, worker);

        // ln new - ln old is the Jacobian of the multiplicative step,
        // taken with the clamped value when the clamp applied.
        const double R = std::log(proposed) + (L_new - L_old) - std::log(old) +
                         (old - proposed) / 0.05;
        if (accepts(R, planned_u(m))) {
            s.locus_likelihood[i] = L_new;
            acc[i] += 1.0;
            accept_locus_values(s, i, worker);
            return MoveResult{true, L_old, L_new};
        }
        sigma[i] = old;
        return MoveResult{};
    };
    sweep_loci(s, select_kept_loci(s), plan, move, [&](int, const MoveResult& r) { fold_change(s, r); });
}

}  // namespace

// Band-allele frequency of each locus in each population: a window move on
// [1e-6, 0.999999] under the Beta(theta p, theta (1 - p)) prior around the
// ancestral frequency p.
// The draws of a move: the window offset and the acceptance uniform.
void update_freq_intensity(ChainState& s) {
    sweep_cells<2>(s, [&](int i, int j, const std::uint32_t* words, int worker) {
        float& freq = s.pop[j].locus[i].freq;
        const float old_stored = freq;
        const double old = static_cast<double>(old_stored);
        const double e = s.e_freq[i][j];
        const Window fwd = window(old, e, freq_min, freq_max);
        // theta, ln old and ln(1 - old) of the current state.
        const FrequencyTerms now = frequency_terms_now(s, i, j);

        const double L_old = current_cell_loglik(s, i, j);

        double proposed = fwd.lo + closed_unit(words[0]) * fwd.width;
        if (proposed <= freq_min) proposed = freq_min;
        if (proposed >= freq_max) proposed = freq_max;
        freq = static_cast<float>(proposed);
        // From here on the move works with the value as stored.
        const float new_stored = freq;
        const double nw = static_cast<double>(new_stored);
        const double wb = window(nw, e, freq_min, freq_max).width;

        const double L_new = proposed_cell_loglik(s, i, j, worker);

        const double theta = now.theta;
        const double p = s.freq_ancestral[i];
        const float one_minus_new = 1.0f - new_stored;
        const double log_new = std::log(nw);
        const double R =
            (log_new - now.log_p) * (theta * p - 1.0) + (L_new - L_old) +
            (std::log(static_cast<double>(one_minus_new)) - now.log_1mp) *
                (theta * (1.0 - p) - 1.0) +
            std::log(fwd.width) - std::log(wb);
        if (accepts(R, open_unit(words[1]))) {
            s.acc_freq[i][j] += 1.0;
            // The Beta densities of the effect moves take ln(1 - p) with
            // 1 - p formed in double, unlike the single-precision one above.
            accept_frequency(s, i, j, log_new, std::log(1.0 - nw));
            accept_cell_values(s, i, j, worker);
            return MoveResult{true, L_old, L_new};
        }
        freq = old_stored;
        return MoveResult{};
    });
}

// Inbreeding coefficient of each population: a window move on [0, 1] under
// a flat prior, judged on every kept locus of the population.
//
// The move of f[j] reads and writes only population j's values, so the moves
// of the populations are independent of one another. Band intensities cost
// much per individual: the populations are moved one after another, each
// computing its loci side by side. A SNP code costs a lookup, and the sums
// over individuals that must run in order are most of the move: there the
// populations are moved side by side, each over its loci in order.
void update_f_intensity(ChainState& s) {
    SweepSpace& w = sweep_space(s);
    for (int j = 0; j < s.J; ++j) {
        plan_window_step(w.plan[j]);
    }
    auto move = [&](int j) {
        const double old = s.f[j];
        const double e = s.e_f[j];
        const Window fwd = window(old, e, 0.0, 1.0);

        const double L_old = current_population_loglik(s, j);

        s.f[j] = fwd.lo + open_unit(w.plan[j].step_word) * fwd.width;
        const double wb = window(s.f[j], e, 0.0, 1.0).width;

        const double L_new = proposed_population_loglik(s, j);

        const double R = std::log(fwd.width) + (L_new - L_old) - std::log(wb);
        if (accepts(R, planned_u(w.plan[j]))) {
            s.acc_f[j] += 1.0;
            accept_population_values(s, j);
            return MoveResult{true, L_old, L_new};
        }
        s.f[j] = old;
        return MoveResult{};
    };
    if (population_moves_side_by_side(s)) {
        for_each_part(w.pool, static_cast<std::size_t>(s.J), 1, [&](std::size_t begin, std::size_t end, int) {
            for (std::size_t j = begin; j < end; ++j) w.result[j] = move(static_cast<int>(j));
        });
    } else {
        for (int j = 0; j < s.J; ++j) w.result[j] = move(j);
    }
    for (int j = 0; j < s.J; ++j) fold_change(s, w.result[j]);
}

// Heterozygote location of each locus: a Cauchy step truncated to
// (abscence_pc, 1). The prior is the normal density of delta with mean mu
// and standard deviation mu/10 (its normalising factor left out). The
// threshold must lie below 1 for a proposal to exist; the command line
// refuses any other.
void update_mu_intensity(ChainState& s) {
    const double t = static_cast<double>(s.abscence_pc);
    auto plan = [&](int i, PlannedMove& m) {
        m.value = cauchy_step_inside(s.mu[i], s.e_mu[i], t, 1.0);
        m.accept_word = randgen.randInt();
    };
    auto move = [&](int i, const PlannedMove& m, int worker) {
        const double old = s.mu[i];
        const double e = s.e_mu[i];
        const double Z_old = cauchy_mass(old, e, t, 1.0);
        const double L_old = s.locus_likelihood[i];

        s.mu[i] = m.value;
        const double nw = s.mu[i];
        const double Z_new = cauchy_mass(nw, e, t, 1.0);

        const double L_new = proposed_locus_loglik(s, i, worker);

        const double d = s.delta[i];
        const double dev_old = (d - old) * (d - old);
        const double dev_new = (d - nw) * (d - nw);
        const double R = 100.0 * dev_old / (2.0 * (old * old)) + (L_new - L_old) -
                         100.0 * dev_new / (2.0 * (nw * nw)) + std::log(Z_old) -
                         std::log(Z_new);
        if (accepts(R, planned_u(m))) {
            s.locus_likelihood[i] = L_new;
            s.acc_mu[i] += 1.0;
            accept_locus_values(s, i, worker);
            return MoveResult{true, L_old, L_new};
        }
        s.mu[i] = old;
        return MoveResult{};
    };
    sweep_loci(s, select_kept_loci(s), plan, move, [&](int, const MoveResult& r) { fold_change(s, r); });
}

// Shift of the homozygote component above mu: a Cauchy step truncated to
// (0, 1), under the same normal prior of delta around mu.
void update_delta_intensity(ChainState& s) {
    auto plan = [&](int i, PlannedMove& m) {
        m.value = cauchy_step_inside(s.delta[i], s.e_delta[i], 0.0, 1.0);
        m.accept_word = randgen.randInt();
    };
    auto move = [&](int i, const PlannedMove& m, int worker) {
        const double old = s.delta[i];
        const double e = s.e_delta[i];
        const double Z_old = cauchy_mass(old, e, 0.0, 1.0);
        const double L_old = s.locus_likelihood[i];

        s.delta[i] = m.value;
        const double nw = s.delta[i];
        const double Z_new = cauchy_mass(nw, e, 0.0, 1.0);

        const double L_new = proposed_locus_loglik(s, i, worker);

        const double mu = s.mu[i];
        const double R = 100.0 * (old - nw) * (old + nw - 2.0 * mu) / (2.0 * (mu * mu)) +
                         (L_new - L_old) + std::log(Z_old) - std::log(Z_new);
        if (accepts(R, planned_u(m))) {
            s.locus_likelihood[i] = L_new;
            s.acc_delta[i] += 1.0;
            accept_locus_values(s, i, worker);
            return MoveResult{true, L_old, L_new};
        }
        s.delta[i] = old;
        return MoveResult{};
    };
    sweep_loci(s, select_kept_loci(s), plan, move, [&](int, const MoveResult& r) { fold_change(s, r); });
}

void update_sigma1_intensity(ChainState& s) {
    update_sigma_intensity(s, s.sigma1, s.var_prop_sigma1, s.acc_sigma1);
}

void update_sigma2_intensity(ChainState& s) {
    update_sigma_intensity(s, s.sigma2, s.var_prop_sigma2, s.acc_sigma2);
}

}  // namespace tarnwick
