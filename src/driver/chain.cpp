#include "driver/chain.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/interruption.hpp"
#include "driver/progress_estimate.hpp"
#include "engine/sweep.hpp"
#include "io/result_writers.hpp"
#include "driver/start.hpp"
#include "driver/whole_loci.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/pool_counts.hpp"
#include "model/likelihood.hpp"
#include "model/logit_frequency.hpp"
#include "intensity/intensity_updates.hpp"
#include "intensity/median_start.hpp"
#include "model/rare_alleles.hpp"
#include "random/beta.hpp"
#include "random/dirichlet.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// Initial variance of the jump proposal; also the fallback for a locus whose
// pilot estimate is not a usable variance.
constexpr double initial_var_alpha = 5.0;

bool is_kept(const ChainState& s, int i) { return !s.discarded_loci[i]; }

// The Dirichlet weights of codominant locus i: its pooled counts plus one,
// appended to `weights`.
void add_pooled_weights(const ChainState& s, int i, std::vector<double>& weights) {
    for (int k = 0; k < s.freq_locus[i].nb_alleles; ++k) {
        long long pooled = 0;
        for (int j = 0; j < s.J; ++j) pooled += s.pop[j].locus[i].data_allele_count[k];
        weights.push_back(1.0 + static_cast<double>(pooled));
    }
}

// Ancestral frequencies of each codominant locus: a Dirichlet draw on the
// pooled counts plus one. With the loci spread over processes, every process
// takes every locus's draw in locus order (the weights of the other blocks'
// loci come from their processes) and keeps its own.
void draw_codominant_frequencies(ChainState& s, Engine& e) {
    std::vector<double> weights;
    Distribution* const shared = e.distribution();
    if (shared == nullptr) {
        for (int i = 0; i < s.I; ++i) {
            weights.clear();
            add_pooled_weights(s, i, weights);
            dirichlet_dev(s.freq_locus[i].allele.data(), weights.data(), s.freq_locus[i].nb_alleles);
        }
        return;
    }
    std::vector<double> mine, passed_over;
    for (int i = 0; i < s.I; ++i) add_pooled_weights(s, i, mine);
    shared->share_loci_values(mine, weights);
    const LociRange own = shared->own_loci();
    const std::vector<LocusRecord>& records = shared->records().loci;
    std::size_t at = 0;
    for (int i = 0; i < shared->all_loci(); ++i) {
        const int K = records[i].nb_alleles;
        double* drawn = nullptr;
        if (i >= own.begin && i < own.end) {
            drawn = s.freq_locus[i - own.begin].allele.data();
        } else {
            passed_over.resize(static_cast<std::size_t>(K));
            drawn = passed_over.data();
        }
        dirichlet_dev(drawn, weights.data() + at, K);
        at += static_cast<std::size_t>(K);
    }
}

// Ancestral band-allele frequencies uniform, then each population's
// frequency from its beta law around them, held inside [0.0001, 0.9999]
// (every locus effect is 0 here). With the loci spread over processes,
// every process takes every locus's draws and keeps its own.
void draw_band_frequencies(ChainState& s, Engine& e) {
    const int I = all_loci(s, e);
    const int first = e.distribution() != nullptr ? e.distribution()->own_loci().begin : 0;
    auto own = [&](int i) { return i >= first && i < first + s.I; };
    std::vector<double> ancestral(static_cast<std::size_t>(I));
    for (int i = 0; i < I; ++i) {
        ancestral[i] = randgen.randDblExc();
        if (own(i)) s.freq_ancestral[i - first] = ancestral[i];
    }
    for (int i = 0; i < I; ++i) {
        const double pa = ancestral[i];
        const double alpha = own(i) ? s.alpha[i - first] : 0.0;
        for (int j = 0; j < s.J; ++j) {
            const double theta = std::exp(-(alpha + s.beta[j]));
            float freq = static_cast<float>(genbet(pa * theta, (1.0 - pa) * theta));
            if (freq <= 0.0001) freq = 0.0001f;
            if (freq >= 0.9999) freq = 0.9999f;
            if (!own(i)) continue;
            locus_data& r = s.pop[j].locus[i - first];
            r.freq = freq;
            r.sum_freq = 0.0;
        }
    }
}

void set_proposal_scales(ChainState& s) {
    std::fill(s.e_ancestral.begin(), s.e_ancestral.end(), 0.2);
    std::fill(s.var_prop_alpha.begin(), s.var_prop_alpha.end(), 1.0);
    const KindTraits& kind = kind_traits(s.kind);
    if (kind.individual_values) {
        std::fill(s.e_mu.begin(), s.e_mu.end(), 0.01);
        std::fill(s.e_delta.begin(), s.e_delta.end(), 0.01);
        std::fill(s.var_prop_sigma1.begin(), s.var_prop_sigma1.end(), 0.3);
        std::fill(s.var_prop_sigma2.begin(), s.var_prop_sigma2.end(), 0.3);
    }
    std::fill(s.var_prop_beta.begin(), s.var_prop_beta.end(), 0.7);
    if (!kind.allele_counts) std::fill(s.e_f.begin(), s.e_f.end(), 0.05);
    // A logit step of 1 moves a frequency of 0.3 by about 0.2, as the window does.
    const double e_freq = s.logit_freq ? 1.0 : 0.2;
    for (auto& row : s.e_freq) std::fill(row.begin(), row.end(), e_freq);
    s.var_prop_a_p = 0.2;
}

// One proposal scale against its acceptance rate: raised above `high`,
// lowered below `low` (strict tests, so a rate on a threshold changes nothing).
void tune(double& scale, double accepted, int pilot_length, double high, double low, double factor) {
    const double rate = accepted / static_cast<double>(pilot_length);
    if (rate > high) scale *= factor;
    if (rate < low) scale /= factor;
}

void print_progress(long long percent, long long& last_printed, PhaseEstimate& estimate) {
    if (percent <= last_printed) return;
    last_printed = percent;
    std::cout << percent << "% " << std::flush;
    estimate.at(percent);
}

// Pilot statistics of the locus effects, accumulated over the later half of
// the pilot runs: sums in mean_alpha and in `sum_squares`.
void accumulate_alpha_statistics(ChainState& s, std::vector<double>& sum_squares) {
    for (int i = 0; i < s.I; ++i) {
        if (!is_kept(s, i)) continue;
        s.mean_alpha[i] += s.alpha[i];
        sum_squares[i] += s.alpha[i] * s.alpha[i];
    }
}

// Mean and variance (divisor n) of each locus effect over the contributing
// pilot runs. A variance that is not a finite number above 0 (the effect did
// not move, or rounding) falls back to the initial 5 so that the jump
// proposal stays defined.
void finish_alpha_statistics(ChainState& s, const std::vector<double>& sum_squares, long long contributing) {
    const double n = static_cast<double>(static_cast<long long>(s.pilot_length) * contributing);
    for (int i = 0; i < s.I; ++i) {
        if (!is_kept(s, i)) continue;
        s.mean_alpha[i] = s.mean_alpha[i] / n;
        s.var_alpha[i] = sum_squares[i] / n - s.mean_alpha[i] * s.mean_alpha[i];
        if (!(std::isfinite(s.var_alpha[i]) && s.var_alpha[i] > 0.0)) s.var_alpha[i] = initial_var_alpha;
    }
}

// The log-likelihood of the whole state, summed from the current-state
// terms in locus order.
double full_loglikelihood(ChainState& s, Engine& e) {
    return sum_over_loci(e, 0.0, [&](double start) { return allelecount_loglikelihood(s, start); });
}

// The signal that stops the chain after this iteration (0 for none). With
// the sweeps shared, the processes agree on it: a signal that reached any of
// them stops every one after the same iteration.
int stopping_signal(Engine& e) {
    const int caught = interrupting_signal();
    if (e.distribution() == nullptr) return caught;
    const int agreed = static_cast<int>(e.distribution()->largest(caught));
    adopt_signal(agreed);
    return agreed;
}

// The frequency of the counted allele in pool j at locus i in the current
// state: y_ij / 2n_j. A pool without reads has no drawn count; given the
// rest of the state its count is beta-binomial with mean 2n_j times the
// ancestral frequency, so that frequency stands in for it, and its mean over
// the samples is the pool's posterior mean all the same.
double pool_frequency(const ChainState& s, int i, int j) {
    const locus_data& cell = s.pop[j].locus[i];
    if (cell.nb_genes == 0) return s.freq_locus[i].allele[0];
    return static_cast<double>(cell.data_allele_count[0]) / static_cast<double>(cell.nb_genes);
}

// Writes a trace row; the locus effects of many loci are formatted side by
// side, in pieces of loci that the row then takes in locus order. Each
// piece is formatted by a stream of the row's own settings, so the text is
// the same as one stream's. Formatting an effect costs about as much as
// copying a cell's values, so a piece has the loci of a copy's part.
void write_trace_row(const ChainState& row, Engine& e, std::ofstream& sel) {
    constexpr std::size_t pieces_per_thread = 4;
    const std::size_t pieces = std::min(static_cast<std::size_t>(e.workers()) * pieces_per_thread,
                                        static_cast<std::size_t>(row.I) / copy_grain(row));
    if (e.workers() == 1 || row.fstat || pieces < 2) {
        write_output(row, sel);
        return;
    }
    write_output_start(row, sel);
    std::vector<std::string> text(pieces);
    const long long loci = row.I;
    for_each_part(e.pool(), pieces, 1, [&](std::size_t begin, std::size_t end, int) {
        for (std::size_t k = begin; k < end; ++k) {
            std::ostringstream piece;
            piece.flags(sel.flags());
            piece.precision(sel.precision());
            piece.imbue(sel.getloc());
            const long long n = static_cast<long long>(pieces);
            const int from = static_cast<int>(loci * static_cast<long long>(k) / n);
            const int to = static_cast<int>(loci * static_cast<long long>(k + 1) / n);
            write_output_effects(row, piece, from, to);
            text[k] = piece.str();
        }
    });
    for (const std::string& t : text) sel << t;
    sel << std::endl;
}

// Adds the current state to the posterior sums (each locus's own, side by
// side) and writes its trace row.
void keep_sample(ChainState& s, Engine& e, WholeLoci& whole, std::ofstream& sel) {
    for_each_kept_locus(s, e, locus_grain(s), [&](int i) {
        double sum = 0.0;
        for (int j = 0; j < s.J; ++j) sum += 1.0 / (1.0 + std::exp(-(s.alpha[i] + s.beta[j])));
        s.cur_fst[i] = (1.0 / s.J) * sum;
        s.post_alpha[i] += s.alpha[i];
        s.post_fst[i] += s.cur_fst[i];
        if (s.alpha_included[i]) s.nb_alpha[i] += 1;
        if (s.kind == DataKind::pool) {
            for (int j = 0; j < s.J; ++j) s.pop[j].locus[i].sum_freq += pool_frequency(s, i, j);
        } else if (!kind_traits(s.kind).allele_counts) {
            for (int j = 0; j < s.J; ++j) s.pop[j].locus[i].sum_freq += s.pop[j].locus[i].freq;
        }
    });
    // The running total drifts for band intensities: the row shows the state's own.
    if (kind_traits(s.kind).intensity_model)
        s.log_likelihood = sum_over_loci(e, 0.0, [&](double start) { return add_band_intensity_terms(s, start); });
    const ChainState& row = whole.trace(s, e);
    if (WholeLoci::writes(e)) write_trace_row(row, e, sel);
}

// The locus-effect rate divides by the number of locus-effect updates per
// locus so far (at least 1); every other rate by the iteration number.
double alpha_rate_divisor(const ChainState& s, const Engine& e, long long alpha_updates) {
    const long long per_locus = alpha_updates / all_loci(s, e);
    return per_locus == 0 ? 1.0 : static_cast<double>(per_locus);
}

// A run ended by a signal: the rows written so far stay, every file is
// closed, the per-locus results are not written (their file stays empty),
// and the run says where it stopped.
int finish_interrupted(const ChainState& s, ResultFiles& files, const std::string& where) {
    std::cout << "\n" << std::flush;
    bool written = true;
    for (auto [out, name] : {std::pair{&files.sel, &files.sel_name}, std::pair{&files.fst, &files.fst_name},
                             std::pair{&files.freq, &files.freq_name}, std::pair{&files.acc, &files.acc_name},
                             std::pair{&files.pilot, &files.pilot_name}})
        written = close_checked(*out, *name) && written;
    std::cerr << "interrupted at iteration " << s.iter << where << ": the results are incomplete\n" << std::flush;
    return written ? interrupted_status() : 1;
}

// A pilot iteration is over: its statistics, and at the end of a run the
// tuning, then the next position.
void end_pilot_iteration(ChainState& s, Engine& e, ChainProgress& p) {
    const bool later_half = contributes_to_jump_statistics(p.pilot_run, s.nb_pilot);
    if (later_half) accumulate_alpha_statistics(s, p.sum_squares);
    if (++p.iteration < s.pilot_length) return;
    if (later_half) ++p.contributing;
    tune_proposals(s);
    share_locus_records(s, e);
    reset_acceptance_counters(s);
    ++p.pilot_run;
    p.iteration = 0;
}

// Runs the pilot iterations from p; false when the hook or a signal stopped
// the chain, with the exit status in `status`.
bool run_pilot_runs(ChainState& s, Engine& e, ResultFiles& files, ChainProgress& p, const IterationHook& hook,
                    int& status) {
    const long long total = static_cast<long long>(s.nb_pilot) * s.pilot_length;
    long long no_updates = 0;  // the pilot counts no locus-effect updates
    PhaseEstimate estimate("Pilot runs", p.last_printed);
    while (p.pilot_run < s.nb_pilot) {
        s.iter = p.iteration;
        print_progress((static_cast<long long>(s.pilot_length) * p.pilot_run + s.iter) * 100 / total, p.last_printed,
                       estimate);
        run_iteration(s, e, false, no_updates);
        end_pilot_iteration(s, e, p);
        ++p.iterations_run;
        const int signal = stopping_signal(e);
        if (hook && (status = hook(s, p, signal)) != keep_running) {
            estimate.finish();
            return false;
        }
        if (signal != 0) {
            estimate.finish();
            status = finish_interrupted(s, files, " of a pilot run");
            return false;
        }
    }
    estimate.finish();
    return true;
}

// From the pilot runs to the sampling run: the jump proposals, the pilot
// file, the trace header.
bool start_sampling(ChainState& s, Engine& e, const RunOptions& o, ResultFiles& files, ChainProgress& p,
                    WholeLoci& whole) {
    if (s.nb_pilot > 0) finish_alpha_statistics(s, p.sum_squares, p.contributing);
    const bool writes = WholeLoci::writes(e);
    if (writes_file(RunFile::pilot, s, o)) {
        const ChainState& loci = whole.jump_proposals(s, e);
        if (writes) write_pilot_file(s, loci, files.pilot);
        if (!close_checked(files.pilot, files.pilot_name)) return false;
    }
    const ChainState& header = whole.shape(s, e);
    if (writes) write_trace_header(header, files.sel);
    std::fill(s.alpha_included.begin(), s.alpha_included.end(), 0);
    share_locus_records(s, e);
    std::cout << "\n" << "Calculation..." << "\n";
    p.stage = ChainProgress::sampling_stage;
    p.iteration = 0;
    p.last_printed = 0;
    return true;
}

bool run_sampling(ChainState& s, Engine& e, ResultFiles& files, ChainProgress& p, const IterationHook& hook,
                  int& status, WholeLoci& whole) {
    const int row_step = s.tot_nr_of_iter / 50;
    PhaseEstimate estimate("Calculation", p.last_printed);
    while (p.iteration < s.tot_nr_of_iter) {
        s.iter = p.iteration;
        print_progress(static_cast<long long>(s.iter) * 100 / s.tot_nr_of_iter, p.last_printed, estimate);
        run_iteration(s, e, true, p.alpha_updates);
        if (s.iter % 1000 == 0) s.log_likelihood = full_loglikelihood(s, e);
        if (s.iter % s.interval == 0 && s.iter > s.discard) {
            ++p.kept;
            keep_sample(s, e, whole, files.sel);
        }
        // The rates are those of the first locus, which the writing process
        // holds.
        if (s.iter % row_step == 0 && s.iter > 0 && WholeLoci::writes(e)) {
            write_acc_rate_row(s, files.acc, alpha_rate_divisor(s, e, p.alpha_updates));
        }
        ++p.iteration;
        ++p.iterations_run;
        const int signal = stopping_signal(e);
        if (hook && (status = hook(s, p, signal)) != keep_running) {
            estimate.finish();
            return false;
        }
        // A signal during the last iteration lets the run finish as usual.
        if (signal != 0 && s.iter + 1 < s.tot_nr_of_iter) {
            estimate.finish();
            status = finish_interrupted(s, files, "");
            return false;
        }
    }
    s.iter = s.tot_nr_of_iter;
    estimate.finish();
    return true;
}

int finish_run(ChainState& s, Engine& e, const RunOptions& o, ResultFiles& files, int kept, WholeLoci& whole) {
    std::cout << "\n";
    bool written = close_checked(files.sel, files.sel_name);
    const bool writes = WholeLoci::writes(e);
    if (writes_file(RunFile::frequencies, s, o)) {
        if (kept > 0 && e.distribution() == nullptr) {
            write_freq_matrix(s, files.freq, kept);
        } else if (kept > 0) {
            const std::vector<double>& sums = whole.frequency_sums(s, e);
            if (writes) write_freq_matrix(whole.shape(s, e), sums.data(), files.freq, kept);
        }
        written = close_checked(files.freq, files.freq_name) && written;
    }
    if (writes_file(RunFile::locus_results, s, o)) {
        write_fst_header(files.fst);
        if (kept >= 1) {
            const ChainState& loci = whole.locus_results(s, e);
            if (writes) write_fst_rows(loci, files.fst, kept);
        }
        written = close_checked(files.fst, files.fst_name) && written;
    }
    written = close_checked(files.acc, files.acc_name) && written;
    return written ? 0 : 1;
}

}  // namespace

bool set_initial_state(ChainState& s, Engine& e, const RunOptions& o) {
    const KindTraits& kind = kind_traits(s.kind);
    if (!kind.allele_counts) {
        const double f0 = s.prior_fis_unif ? (s.prior_fis_lb + s.prior_fis_hb) / 2.0 : o.m_fis;
        std::fill(s.f.begin(), s.f.end(), f0);
    }
    for (int i = 0; i < s.I; ++i) {
        s.alpha[i] = 0.0;
        s.alpha_included[i] = 0;
        s.post_alpha[i] = 0.0;
        s.post_fst[i] = 0.0;
        s.nb_alpha[i] = 0;
    }
    std::fill(s.beta.begin(), s.beta.end(), std::log(0.1 / 0.9));
    s.a_p = 1.0;
    if (kind.allele_counts) {
        draw_codominant_frequencies(s, e);
    } else {
        draw_band_frequencies(s, e);
        if (s.logit_freq) hold_frequencies_as_logits(s);
    }
    if (kind.individual_values) {
        std::fill(s.mu.begin(), s.mu.end(), initial_mu);
        std::fill(s.delta.begin(), s.delta.end(), 0.2);
        std::fill(s.sigma1.begin(), s.sigma1.end(), 0.05);
        std::fill(s.sigma2.begin(), s.sigma2.end(), 0.05);
        if (s.median_start) start_at_median_bands(s);
    }
    mark_jumps_moving_frequencies(s);
    // Every parameter the likelihood and the Beta densities read is set:
    // from here on the moves keep their current-state terms. The engine's
    // work space is made with them, so that no sweep allocates. (The readers
    // give every state a shape the cells hold.)
    if (!setup_current_terms(s, e)) return false;
    s.log_likelihood = full_loglikelihood(s, e);
    s.m1_prior_alpha = 0.0;
    s.m2_prior_alpha = 0.0;
    s.sd_prior_alpha = 1.0;
    set_proposal_scales(s);
    std::fill(s.mean_alpha.begin(), s.mean_alpha.end(), 0.0);
    std::fill(s.var_alpha.begin(), s.var_alpha.end(), initial_var_alpha);
    share_locus_records(s, e);
    return true;
}

namespace {

// The updates of an iteration. Each kind runs its own list of them in its
// own order, which fixes the order of the draws.
enum class Step {
    beta_codominant,
    beta,
    locus_effects,          // unless -fstat
    ancestral_frequencies,  // the ancestral band-allele frequencies, and a_p held at 1
    fis_bands,
    fis_intensities,
    mu,
    delta,
    sigma1,
    sigma2,
    frequencies_codominant,
    frequencies_bands,
    frequencies_intensities,
    jumps,                  // in the sampling run only, unless -fstat
    pool_counts,            // the pools' counts drawn from the reads
};

// The schedule of an iteration, one row per kind.
const std::vector<Step>& iteration_schedule(DataKind kind) {
    static const std::vector<Step> codominant = {Step::beta_codominant, Step::locus_effects,
                                                 Step::frequencies_codominant, Step::jumps};
    static const std::vector<Step> dominant = {Step::beta,      Step::locus_effects,     Step::ancestral_frequencies,
                                               Step::fis_bands, Step::frequencies_bands, Step::jumps};
    static const std::vector<Step> band_intensity = {
        Step::beta, Step::locus_effects, Step::ancestral_frequencies, Step::fis_intensities, Step::mu, Step::delta,
        Step::sigma1, Step::sigma2, Step::frequencies_intensities, Step::jumps};
    static const std::vector<Step> snp = {Step::beta,          Step::locus_effects, Step::ancestral_frequencies,
                                          Step::fis_intensities, Step::frequencies_intensities, Step::jumps};
    static const std::vector<Step> pool = {Step::pool_counts, Step::beta_codominant, Step::locus_effects,
                                           Step::frequencies_codominant, Step::jumps};
    switch (kind) {
        case DataKind::codominant: return codominant;
        case DataKind::dominant: return dominant;
        case DataKind::band_intensity: return band_intensity;
        case DataKind::snp: return snp;
        case DataKind::pool: return pool;
    }
    return codominant;  // not reached: every kind has its row
}

void run_step(Step step, ChainState& s, Engine& e, bool sampling, long long& alpha_updates) {
    switch (step) {
        case Step::beta_codominant: return update_beta_codominant(s, e);
        case Step::beta: return update_beta(s, e);
        case Step::locus_effects:
            if (!s.fstat) {
                const long long moved = update_locus_effects(s, e, sampling);
                if (sampling) alpha_updates += moved;
            }
            return;
        case Step::ancestral_frequencies:
            update_ancestral_freq(s, e);
            s.a_p = 1.0;
            return;
        case Step::fis_bands: return update_f_random(s, e);
        case Step::fis_intensities: return update_f_intensity(s, e);
        case Step::mu: return update_mu_intensity(s, e);
        case Step::delta: return update_delta_intensity(s, e);
        case Step::sigma1: return update_sigma1_intensity(s, e);
        case Step::sigma2: return update_sigma2_intensity(s, e);
        case Step::frequencies_codominant: return update_freq_codominant(s, e);
        case Step::frequencies_bands: return update_freq(s, e);
        case Step::frequencies_intensities: return update_freq_intensity(s, e);
        case Step::jumps:
            if (sampling && !s.fstat) jump_models(s, e);
            return;
        case Step::pool_counts: return update_pool_counts(s, e);
    }
}

}  // namespace

void run_iteration(ChainState& s, Engine& e, bool sampling, long long& alpha_updates) {
    for (const Step step : iteration_schedule(s.kind)) run_step(step, s, e, sampling, alpha_updates);
}

void tune_proposals(ChainState& s) {
    const int n = s.pilot_length;
    const KindTraits& kind = kind_traits(s.kind);
    const bool matrix = kind.individual_values;
    for (int i = 0; i < s.I; ++i) {
        if (!is_kept(s, i)) continue;
        tune(s.var_prop_alpha[i], s.acc_alpha[i], n, 0.4, 0.2, 1.2);
        tune(s.e_ancestral[i], s.acc_freq_ancestral[i], n, 0.4, 0.2, 1.1);
        if (matrix) {
            tune(s.e_mu[i], s.acc_mu[i], n, 0.2, 0.1, 1.1);
            tune(s.e_delta[i], s.acc_delta[i], n, 0.2, 0.1, 1.1);
            tune(s.var_prop_sigma1[i], s.acc_sigma1[i], n, 0.4, 0.2, 1.2);
            tune(s.var_prop_sigma2[i], s.acc_sigma2[i], n, 0.4, 0.2, 1.2);
        }
    }
    for (int j = 0; j < s.J; ++j) {
        tune(s.var_prop_beta[j], s.acc_beta[j], n, 0.4, 0.2, 1.2);
        if (!kind.allele_counts) tune(s.e_f[j], s.acc_f[j], n, 0.4, 0.2, 1.1);
    }
    if (!kind.allele_counts) {
        for (int j = 0; j < s.J; ++j) {
            for (int i = 0; i < s.I; ++i) {
                if (is_kept(s, i)) tune(s.e_freq[i][j], s.acc_freq[i][j], n, 0.5, 0.3, 1.2);
            }
        }
        tune(s.var_prop_a_p, s.acc_a_p, n, 0.4, 0.2, 1.2);
    }
}

void reset_acceptance_counters(ChainState& s) {
    s.acc_a_p = 0.0;
    for (std::vector<double>* counter : {&s.acc_mu, &s.acc_delta, &s.acc_sigma1, &s.acc_sigma2, &s.acc_alpha,
                                         &s.acc_freq_ancestral, &s.acc_beta, &s.acc_f}) {
        std::fill(counter->begin(), counter->end(), 0.0);
    }
    for (auto& row : s.acc_freq) std::fill(row.begin(), row.end(), 0.0);
}

long long schedule_length(const ChainState& s) {
    return static_cast<long long>(s.nb_pilot) * s.pilot_length + s.tot_nr_of_iter;
}

namespace {

// -logit_freq on band intensities: each start has a state it can fall into
// and not leave (intensity/median_start.hpp). From the fixed one a chain
// on outbred data reaches Fis near 1; from the median bands one on inbred
// data puts the heterozygote component on the homozygotes and Fis near 0.
// Both are thousands of log-likelihood units below the state near the
// truth. So the chain is warmed up from each for one pilot run's length,
// and goes on from the one whose log-likelihood is the higher (the fixed
// start on a tie); the proposal scales are the initial ones either way.
// With the loci spread over processes, the log-likelihoods are sums over
// every process's loci, so that every process makes the same choice, and the
// records of the loci follow the chain that runs (the replays of the median
// start read its own values).
void choose_band_start(ChainState& s, Engine& e) {
    ChainState median = s;
    start_at_median_bands(median);
    if (!setup_current_terms(median, e)) return;
    median.log_likelihood = full_loglikelihood(median, e);
    long long unused = 0;
    for (ChainState* c : {&s, &median}) {
        share_locus_records(*c, e);
        for (int t = 0; t < c->pilot_length; ++t) run_iteration(*c, e, false, unused);
        c->log_likelihood = full_loglikelihood(*c, e);
        reset_acceptance_counters(*c);
    }
    if (median.log_likelihood > s.log_likelihood) s = std::move(median);
    share_locus_records(s, e);
}

}  // namespace

bool start_chain(ChainState& s, Engine& e, const RunOptions& o, ChainProgress& p) {
    if (!set_initial_state(s, e, o)) {
        std::cerr << "The data read cannot be laid out for the chain (a locus whose populations disagree on its "
                     "number of alleles or individuals)" << "\n";
        return false;
    }
    if (s.logit_freq && !s.median_start && kind_traits(s.kind).intensity_model) choose_band_start(s, e);
    std::cout << "Pilot runs..." << "\n";
    p = ChainProgress();
    p.sum_squares.assign(static_cast<std::size_t>(s.I), 0.0);
    return true;
}

int continue_chain(ChainState& s, Engine& e, const RunOptions& o, ResultFiles& files, ChainProgress& p,
                   const IterationHook& hook) {
    int status = 0;
    if (s.kernels != &described_kernels()) std::cout << "-fast: the vectorised kernels for " << s.kernels->name << "\n";
    WholeLoci whole;
    if (p.stage == ChainProgress::pilot_stage) {
        if (!run_pilot_runs(s, e, files, p, hook, status)) return status;
        if (!start_sampling(s, e, o, files, p, whole)) return 1;
    }
    if (!run_sampling(s, e, files, p, hook, status, whole)) return status;
    return finish_run(s, e, o, files, p.kept, whole);
}

int run_chain(ChainState& s, Engine& e, const RunOptions& o, ResultFiles& files) {
    ChainProgress p;
    if (!start_chain(s, e, o, p)) return 1;
    return continue_chain(s, e, o, files, p, nullptr);
}

}  // namespace tarnwick
