// Metropolis-Hastings updates of the allele frequencies, each a uniform
// window proposal around the current value with the window-width Hastings
// correction:
// - the ancestral band frequency freq_ancestral[i] (dominant and matrix kinds),
// - the population band frequency pop[j].locus[i].freq (dominant kind; with
//   -logit_freq a normal step on its logit instead),
// - the ancestral allele frequencies of a codominant locus, two at a time so
//   that their sum stays 1.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/sweep.hpp"
#include "genotype/MHupdates.hpp"
#include "model/current_terms.hpp"
#include "model/likelihood.hpp"
#include "model/logit_frequency.hpp"
#include "model/logit_frequency_move.hpp"
#include "model/move.hpp"
#include "model/proposal.hpp"
#include "model/terms.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

void update_ancestral_freq(ChainState& s, Engine& e) {
    auto plan = [](int) { return WindowStepDraws::plan(); };
    auto move = [&](int i, const WindowStepDraws& d, const PendingTerms& pending) {
        const double q0 = s.freq_ancestral[i];
        const double e = s.e_ancestral[i];
        const Window w0 = window(q0, e, freq_min, freq_max);
        const double q1 = clamp_freq(w0.lo + d.step.open() * w0.width);
        s.freq_ancestral[i] = q1;
        const Window w1 = window(q1, e, freq_min, freq_max);

        double R = std::log(w0.width) - std::log(w1.width)
                 + (s.a_p - 1.0) * std::log((1.0 - q1) / (1.0 - q0))
                 + (s.a_p - 1.0) * std::log(q1 / q0);
        R = add_ancestral_density_changes(s, i, q1, q0, R, pending);

        if (accepts(R, d.decision.open())) {
            s.acc_freq_ancestral[i] += 1.0;
            accept_ancestral_terms(s, i, pending);
            return MoveResult{true, 0.0, 0.0};
        }
        s.freq_ancestral[i] = q0;
        return MoveResult{};
    };
    sweep_loci<WindowStepDraws>(s, e, select_kept_loci(s, e), plan, move, [](int, const MoveResult&) {},
                                replay_kept_locus<WindowStepDraws>);
}

namespace {

// The window move accepted: the proposed terms become the cell's
// (log_likelihood = old + dL in the fold).
MoveResult accept_band_move(ChainState& s, int i, int j, const FrequencyTerms& proposed_p, const BandChange& band) {
    s.acc_freq[i][j] += 1.0;
    accept_band_frequency(s, i, j, proposed_p, band.proposed);
    return MoveResult{true, 0.0, band.dL};
}

// -logit_freq, the dominant data term: the change of the cell's binomial
// log-likelihood at the band probability of the proposed frequency.
struct BandDataTerm {
    ChainState& s;
    int i, j;
    BandChange band{};

    double change(const FrequencyForms& p1) {
        const LogBand P1 = log_band_probability(*s.kernels, p1, s.f[j]);
        band = band_change(s, i, j, {P1.log_P, P1.log_1mP});
        return band.dL;
    }
    void accept(const FrequencyTerms& p1) { accept_band_frequency(s, i, j, p1, band.proposed); }
};

}  // namespace

// The proposal is a mixture: with probability 1 - w a window of half-width
// e_freq[i][j], otherwise one of a hundredth of that. Its Hastings term is
// taken as the log ratio of the weighted mean window widths before and after
// the move, which is exact wherever neither window is cut at a limit.
//
// The draws of a move: the mixture choice, the window offset and the
// acceptance uniform. With -logit_freq the logit move
// (model/logit_frequency_move.hpp) takes its place.
namespace {

constexpr double mixture_weight = 0.5;

// A window move of cell (i, j) proposed and stored, waiting for its logs.
struct BandWindowProposal {
    MixtureWindowDraws draws;
    float stored0;
    FrequencyTerms now;
    LogWidths log_width;  // of the weighted mean widths before and after
};

// Draws the proposal of cell (i, j), stores it, and writes the arguments of
// its four logs to x: p, 1 - p, P, 1 - P at the proposed p.
BandWindowProposal propose_band_window(ChainState& s, int i, int j, const MixtureWindowDraws& d, double* x) {
    constexpr double w = mixture_weight;
    locus_data& r = s.pop[j].locus[i];
    const float stored0 = r.freq;
    const double p0 = stored0;
    const FrequencyTerms now = frequency_terms_now(s, i, j);

    const double e = s.e_freq[i][j];
    const Window wide0 = window(p0, e, freq_min, freq_max);
    const Window narrow0 = window(p0, e / 100.0, freq_min, freq_max);

    const Window& drawn = d.choice.closed() < 1.0 - w ? wide0 : narrow0;
    const double p_drawn = drawn.lo + d.step.closed() * drawn.width;
    // The frequency is a float: from here on the move works with the
    // stored value.
    r.freq = static_cast<float>(clamp_freq(p_drawn));
    const double p1 = r.freq;

    const Window wide1 = window(p1, e, freq_min, freq_max);
    const Window narrow1 = window(p1, e / 100.0, freq_min, freq_max);

    const double P = band_probability(r.freq, s.f[j]);
    x[0] = p1;
    x[1] = 1.0 - p1;
    x[2] = P;
    x[3] = 1.0 - P;
    return {d, stored0, now,
            log_widths(w * narrow0.width + (1.0 - w) * wide0.width, w * narrow1.width + (1.0 - w) * wide1.width)};
}

// The decision of a proposed window move from the logs of its four
// arguments.
MoveResult decide_band_window(ChainState& s, int i, int j, const BandWindowProposal& m, const double* l) {
    const BandChange band = band_change(s, i, j, {l[2], l[3]});
    const double pa = s.freq_ancestral[i];
    const double theta = m.now.theta;
    const FrequencyTerms proposed_p{theta, l[0], l[1]};
    const double R = band.dL + (pa * theta - 1.0) * (proposed_p.log_p - m.now.log_p)
                   + ((1.0 - pa) * theta - 1.0) * (proposed_p.log_1mp - m.now.log_1mp) + m.log_width.before
                   - m.log_width.after;
    if (accepts(R, m.draws.decision.open())) return accept_band_move(s, i, j, proposed_p, band);
    s.pop[j].locus[i].freq = m.stored0;
    return MoveResult{};
}

}  // namespace

// The cells of a locus are independent moves: they are proposed a batch at
// a time, their logs taken in one kernel call, then decided in turn.
void update_freq(ChainState& s, Engine& e) {
    if (s.logit_freq) {
        sweep_cells<NormalStepDraws>(s, e, [&](int i, int j, const NormalStepDraws& d, const PendingTerms&) {
            BandDataTerm data{s, i, j};
            return logit_freq_move(s, i, j, d, data);
        });
        return;
    }
    sweep_cell_rows<MixtureWindowDraws>(s, e, [&](int i, const CellRow<MixtureWindowDraws>& row, const PendingTerms&) {
        constexpr int batch = 16;
        BandWindowProposal m[batch];
        double x[4 * batch];
        double l[4 * batch];
        for (int j0 = 0; j0 < s.J; j0 += batch) {
            const int n = std::min(batch, s.J - j0);
            for (int c = 0; c < n; ++c) m[c] = propose_band_window(s, i, j0 + c, row.draws(j0 + c), x + 4 * c);
            s.kernels->log(x, l, 4 * static_cast<std::size_t>(n));
            for (int c = 0; c < n; ++c) row.result(j0 + c, decide_band_window(s, i, j0 + c, m[c], l + 4 * c));
        }
    });
}

// Moves one pair of alleles per locus: allele k1 within a window cut at 0 and
// at the pair's sum, its partner k2 taking up the difference. The flat
// Dirichlet prior adds no term.
namespace {

// The draws of a pair move at a locus of `nb_alleles` alleles: the two
// alleles (the second drawn again until it differs from the first), the
// offset and the decision.
AllelePairDraws plan_allele_pair(int nb_alleles) {
    AllelePairDraws d;
    const auto top = static_cast<uint32_t>(nb_alleles - 1);
    d.k1 = static_cast<int>(randgen.randInt(top));
    do {
        d.k2 = static_cast<int>(randgen.randInt(top));
    } while (d.k2 == d.k1);
    d.step = plan_uniform();
    d.decision = plan_uniform();
    return d;
}

}  // namespace

void update_freq_codominant(ChainState& s, Engine& e) {
    auto plan = [&](int i) { return plan_allele_pair(s.freq_locus[i].nb_alleles); };
    auto replay = [](const LocusRecords& records, int i, SkippedWords& skipped) {
        const LocusRecord& r = records.loci[i];
        if (r.discarded || r.nb_alleles < 2) return false;
        skipped.flush();
        plan_allele_pair(r.nb_alleles);
        return true;
    };
    auto move = [&](int i, const AllelePairDraws& d, const PendingTerms& pending) {
        std::vector<double>& q = s.freq_locus[i].allele;
        const int k1 = d.k1;
        const int k2 = d.k2;
        const double s1 = q[k1];
        const double s2 = q[k2];

        const double e = s.e_ancestral[i];
        const Window w0 = window(s1, e, 0.0, s1 + s2);
        const double t1 = w0.lo + d.step.open() * w0.width;
        q[k1] = t1;
        q[k2] = (s1 - t1) + s2;
        const Window w1 = window(t1, e, 0.0, q[k2] + t1);

        // The terms of the two alleles before (L0) and after (L1) the move.
        const auto [L0, L1] = allele_pair_terms(s, i, k1, k2, pending);

        const double R = (L1 - L0) + std::log(w0.width) - std::log(w1.width);
        if (accepts(R, d.decision.open())) {
            s.acc_freq_ancestral[i] += 1.0;
            accept_allele_pair_terms(s, i, k1, k2, pending);
            return MoveResult{true, L0, L1};
        }
        q[k1] = s1;
        q[k2] = s2;
        return MoveResult{};
    };
    // A pair needs two alleles; the reader refuses such a locus, and
    // skipping it here keeps the index draw from looping forever.
    const int n = select_loci(s, e, [&](int i) { return !s.discarded_loci[i] && s.freq_locus[i].nb_alleles >= 2; });
    sweep_loci<AllelePairDraws>(s, e, n, plan, move, [&](int, const MoveResult& r) { fold_partial_logliks(s, r); },
                                replay);
}

}  // namespace tarnwick
