// Costs of the sampler's kernels and of one sweep of each update, on states
// built from generated data and set up by the driver's own initial state.
//
// BM_batch_lgamma_sampler_arguments gives ns_per_value, the cost of one
// ln Gamma of the described and of the fast batch kernel on batches of
// several lengths.
//
// Sweep benchmarks report ns_per_cell (a cell is one locus in one
// population). The codominant ones also report gammaln_floor, the gammaln
// evaluations the sweep cannot avoid (the proposed side of each ratio: see
// bench/whole_runs.py), and floor_ratio, the sweep's time over that many
// gammaln calls on the arguments the sampler passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_states.hpp"
#include "driver/chain.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/single_locus_moves.hpp"
#include "kernels/batch_kernels.hpp"
#include "model/likelihood.hpp"
#include "model/term_kernels.hpp"
#include "model/terms.hpp"
#include "model/intensity_likelihood.hpp"
#include "intensity/intensity_updates.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

using bench::genotype_state;
using bench::matrix_state;
using bench::sampler_arguments_of;
using bench::serial_engine;

// The arguments of a state with 2 or with 10 alleles per locus.
const std::vector<double>& sampler_arguments(int alleles) {
    static const std::vector<double> two = sampler_arguments_of(2);
    static const std::vector<double> ten = sampler_arguments_of(10);
    return alleles == 10 ? ten : two;
}

// Time of n gammaln calls on the arguments of a state with that many
// alleles, in nanoseconds.
double gammaln_calls_ns(double n, int alleles) {
    const std::vector<double>& args = sampler_arguments(alleles);
    const std::size_t calls = static_cast<std::size_t>(n);
    double sum = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t k = 0, at = 0; k < calls; ++k) {
        sum += gammaln(args[at]);
        if (++at == args.size()) at = 0;
    }
    const std::chrono::duration<double, std::nano> dt = std::chrono::steady_clock::now() - t0;
    benchmark::DoNotOptimize(sum);
    return dt.count();
}

// gammaln on a steadily rising argument, and on the sampler's arguments.
void BM_gammaln(benchmark::State& state) {
    double x = 0.37, sum = 0.0;
    for (auto _ : state) {
        sum += gammaln(x);
        x += 0.001;
        if (x > 40.0) x = 0.37;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_gammaln);

void BM_gammaln_sampler_arguments(benchmark::State& state) {
    const std::vector<double>& args = sampler_arguments(static_cast<int>(state.range(0)));
    std::size_t k = 0;
    double sum = 0.0;
    for (auto _ : state) {
        sum += gammaln(args[k]);
        if (++k == args.size()) k = 0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_gammaln_sampler_arguments)->Arg(2)->Arg(10);

// ln Gamma of a batch kernel on the sampler's arguments (2 alleles), B at a
// time: range(0) 0 the described kernel, 1 the fast one of -fast (skipped in
// a build without it), range(1) the batch length B. ns_per_value is the
// kernel's cost of one ln Gamma, the figure the fast floor is made of.
void BM_batch_lgamma_sampler_arguments(benchmark::State& state) {
    const BatchKernels* kernels = state.range(0) == 0 ? &described_kernels() : fast_kernels();
    if (kernels == nullptr) {
        state.SkipWithError("this build has no fast kernels");
        return;
    }
    const std::size_t batch = static_cast<std::size_t>(state.range(1));
    const std::vector<double>& args = sampler_arguments(2);
    const std::size_t batches = args.size() / batch;
    std::vector<double> out(batch);
    std::size_t k = 0;
    for (auto _ : state) {
        kernels->lgamma(args.data() + k * batch, out.data(), batch);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        if (++k == batches) k = 0;
    }
    state.SetLabel(kernels->name);
    state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * batch,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_batch_lgamma_sampler_arguments)->ArgsProduct({{0, 1}, {8, 20, 64, 256}});

// S(theta) of one locus in one population.
void BM_codominant_partial_loglik(benchmark::State& state) {
    const ChainState s = genotype_state(10, 2, static_cast<int>(state.range(0)));
    double theta = 9.0, sum = 0.0;
    for (auto _ : state) {
        sum += codominant_partial_loglik(s.pop[0].locus[3], s.freq_locus[3], theta);
        theta = theta > 20.0 ? 9.0 : theta * 1.001;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_codominant_partial_loglik)->Arg(2)->Arg(10);

// D(theta1, theta0) with both sides computed.
void BM_beta_density_change(benchmark::State& state) {
    double theta = 9.0, sum = 0.0;
    for (auto _ : state) {
        sum += beta_density_change(theta * 1.1, theta, 0.3, 0.25f);
        theta = theta > 20.0 ? 9.0 : theta * 1.001;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_beta_density_change);

// intensity_loglikelihood of one value from the state, and of one value of
// a cell whose shared terms are prepared (the form the sums over
// individuals use).
void BM_intensity_loglikelihood(benchmark::State& state) {
    const ChainState s = matrix_state(10, 2, 10, false);
    float x = 0.05f;
    double sum = 0.0;
    for (auto _ : state) {
        sum += intensity_loglikelihood(s, x, 3, 1);
        x = x > 0.95f ? 0.05f : x + 0.01f;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_intensity_loglikelihood);

void BM_intensity_loglikelihood_of_cell(benchmark::State& state) {
    const ChainState s = matrix_state(10, 2, 10, false);
    const IntensityCell c = intensity_cell(s, 3, 1);
    float x = 0.05f;
    double sum = 0.0;
    for (auto _ : state) {
        sum += intensity_loglikelihood(c, x);
        x = x > 0.95f ? 0.05f : x + 0.01f;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_intensity_loglikelihood_of_cell);

// Unavoidable gammaln evaluations of one S(theta) of a cell: gammaln(theta),
// gammaln(N + theta) unless N = 0, gammaln(q theta) for every allele and
// gammaln(q theta + c) for every allele with c > 0.
double s_floor(const locus_data& r) {
    double n = 1.0 + (r.nb_genes > 0 ? 1.0 : 0.0);
    for (int k = 0; k < r.nb_alleles; ++k) n += 1.0 + (r.data_allele_count[k] > 0 ? 1.0 : 0.0);
    return n;
}

double sweep_s_floor(const ChainState& s) {
    double n = 0.0;
    for (int j = 0; j < s.J; ++j)
        for (int i = 0; i < s.I; ++i) n += s_floor(s.pop[j].locus[i]);
    return n;
}

// The two moved alleles of a frequency move, on average over the pairs.
double sweep_freq_floor(const ChainState& s) {
    double n = 0.0;
    for (int j = 0; j < s.J; ++j)
        for (int i = 0; i < s.I; ++i) {
            const locus_data& r = s.pop[j].locus[i];
            int nonzero = 0;
            for (int k = 0; k < r.nb_alleles; ++k) nonzero += r.data_allele_count[k] > 0;
            n += 2.0 + 2.0 * nonzero / r.nb_alleles;
        }
    return n;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One sweep per benchmark iteration over the state; `floor` is the
// sweep's gammaln floor (0: not reported). The speed of this machine
// drifts, so each sweep is followed, outside the timing, by as many gammaln
// calls on the sampler's arguments as the floor counts: floor_ratio is the
// median over the iterations of the sweep's time over theirs.
template <typename Sweep>
void sweep_bench(benchmark::State& state, ChainState s, Sweep sweep, double floor = 0.0, int alleles = 2) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sweep(s);
        if (floor > 0.0) {
            const std::chrono::duration<double, std::nano> swept = std::chrono::steady_clock::now() - t0;
            state.PauseTiming();
            ratios.push_back(swept.count() / gammaln_calls_ns(floor, alleles));
            state.ResumeTiming();
        }
    }
    const double sweeps = static_cast<double>(state.iterations());
    state.counters["ns_per_cell"] = benchmark::Counter(sweeps * s.I * s.J,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (floor > 0.0) {
        state.counters["gammaln_floor"] = floor;
        state.counters["floor_ratio"] = median(ratios);
    }
}

int loci(const benchmark::State& st) { return static_cast<int>(st.range(0)); }
int alleles(const benchmark::State& st) { return static_cast<int>(st.range(1)); }

// Codominant: range(0) loci in 10 populations with range(1) alleles.
void BM_sweep_beta_codominant(benchmark::State& st) {
    ChainState s = genotype_state(loci(st), 10, alleles(st));
    const double floor = sweep_s_floor(s);
    sweep_bench(st, std::move(s), [](ChainState& c) { update_beta_codominant(c, serial_engine()); }, floor, alleles(st));
}
void BM_sweep_alpha_codominant(benchmark::State& st) {
    ChainState s = genotype_state(loci(st), 10, alleles(st));
    const double floor = sweep_s_floor(s);
    sweep_bench(st, std::move(s), [](ChainState& c) {
        for (int i = 0; i < c.I; ++i) update_alpha_i_codominant(c, serial_engine(), i);
    }, floor, alleles(st));
}
void BM_sweep_freq_codominant(benchmark::State& st) {
    ChainState s = genotype_state(loci(st), 10, alleles(st));
    const double floor = sweep_freq_floor(s);
    sweep_bench(st, std::move(s), [](ChainState& c) { update_freq_codominant(c, serial_engine()); }, floor, alleles(st));
}
void BM_sweep_jump_codominant(benchmark::State& st) {
    ChainState s = genotype_state(loci(st), 10, alleles(st));
    const double floor = sweep_s_floor(s);
    sweep_bench(st, std::move(s), [](ChainState& c) {
        for (int i = 0; i < c.I; ++i) jump_model_codominant(c, serial_engine(), i);
    }, floor, alleles(st));
}
void BM_full_loglik_codominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, alleles(st)),
                [](ChainState& c) { benchmark::DoNotOptimize(allelecount_loglikelihood(c)); });
}

// Dominant: range(0) loci in 10 populations.
void BM_sweep_beta_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, 0), [](ChainState& s) { update_beta(s, serial_engine()); });
}
void BM_sweep_alpha_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, 0), [](ChainState& s) {
        for (int i = 0; i < s.I; ++i) update_alpha_i(s, serial_engine(), i);
    });
}
void BM_sweep_ancestral_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, 0), [](ChainState& s) { update_ancestral_freq(s, serial_engine()); });
}
void BM_sweep_freq_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, 0), [](ChainState& s) { update_freq(s, serial_engine()); });
}
void BM_sweep_f_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, 0), [](ChainState& s) { update_f_random(s, serial_engine()); });
}
void BM_sweep_jump_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, 0), [](ChainState& s) {
        for (int i = 0; i < s.I; ++i) jump_model(s, serial_engine(), i);
    });
}
void BM_full_loglik_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(loci(st), 10, 0),
                [](ChainState& s) { benchmark::DoNotOptimize(allelecount_loglikelihood(s)); });
}

// Band intensities: range(0) loci in 10 populations of 50 individuals.
ChainState intensity_state(const benchmark::State& st) { return matrix_state(loci(st), 10, 50, false); }
void BM_sweep_f_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st), [](ChainState& s) { update_f_intensity(s, serial_engine()); });
}
void BM_sweep_mu_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st), [](ChainState& s) { update_mu_intensity(s, serial_engine()); });
}
void BM_sweep_delta_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st), [](ChainState& s) { update_delta_intensity(s, serial_engine()); });
}
void BM_sweep_sigma1_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st), [](ChainState& s) { update_sigma1_intensity(s, serial_engine()); });
}
void BM_sweep_sigma2_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st), [](ChainState& s) { update_sigma2_intensity(s, serial_engine()); });
}
void BM_sweep_freq_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st), [](ChainState& s) { update_freq_intensity(s, serial_engine()); });
}
void BM_sweep_beta_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st), [](ChainState& s) { update_beta(s, serial_engine()); });
}
void BM_full_loglik_intensity(benchmark::State& st) {
    sweep_bench(st, intensity_state(st),
                [](ChainState& s) { benchmark::DoNotOptimize(allelecount_loglikelihood(s)); });
}

// SNP matrix: range(0) loci in 10 populations of 50 individuals.
ChainState snp_state(const benchmark::State& st) { return matrix_state(loci(st), 10, 50, true); }
void BM_sweep_f_snp(benchmark::State& st) {
    sweep_bench(st, snp_state(st), [](ChainState& s) { update_f_intensity(s, serial_engine()); });
}
void BM_sweep_freq_snp(benchmark::State& st) {
    sweep_bench(st, snp_state(st), [](ChainState& s) { update_freq_intensity(s, serial_engine()); });
}

const std::vector<std::vector<int64_t>> codominant_sizes = {{1000, 20000}, {2, 10}};
BENCHMARK(BM_sweep_beta_codominant)->ArgsProduct(codominant_sizes);
BENCHMARK(BM_sweep_alpha_codominant)->ArgsProduct(codominant_sizes);
BENCHMARK(BM_sweep_freq_codominant)->ArgsProduct(codominant_sizes);
BENCHMARK(BM_sweep_jump_codominant)->ArgsProduct(codominant_sizes);
BENCHMARK(BM_full_loglik_codominant)->ArgsProduct(codominant_sizes);
BENCHMARK(BM_sweep_beta_dominant)->Arg(1000);
BENCHMARK(BM_sweep_alpha_dominant)->Arg(1000);
BENCHMARK(BM_sweep_ancestral_dominant)->Arg(1000);
BENCHMARK(BM_sweep_freq_dominant)->Arg(1000);
BENCHMARK(BM_sweep_f_dominant)->Arg(1000);
BENCHMARK(BM_sweep_jump_dominant)->Arg(1000);
BENCHMARK(BM_full_loglik_dominant)->Arg(1000);
BENCHMARK(BM_sweep_f_intensity)->Arg(200);
BENCHMARK(BM_sweep_mu_intensity)->Arg(200);
BENCHMARK(BM_sweep_delta_intensity)->Arg(200);
BENCHMARK(BM_sweep_sigma1_intensity)->Arg(200);
BENCHMARK(BM_sweep_sigma2_intensity)->Arg(200);
BENCHMARK(BM_sweep_freq_intensity)->Arg(200);
BENCHMARK(BM_sweep_beta_intensity)->Arg(200);
BENCHMARK(BM_full_loglik_intensity)->Arg(200);
BENCHMARK(BM_sweep_f_snp)->Arg(200);
BENCHMARK(BM_sweep_freq_snp)->Arg(200);

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
