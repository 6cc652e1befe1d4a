// Costs of the sampler's kernels and of one sweep of each update, on states
// built from generated data of a few sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "data/read_write.hpp"
#include "driver/chain.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/likelihood.hpp"
#include "genotype/terms.hpp"
#include "intensity/intensity_likelihood.hpp"
#include "intensity/intensity_updates.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

// A genotype file of `loci` loci in `pops` populations: codominant with
// `alleles` alleles, or dominant when alleles is 0.
std::string genotype_text(int loci, int pops, int alleles, unsigned seed) {
    std::mt19937 gen(seed);
    std::ostringstream os;
    os << "[loci]=" << loci << "\n[populations]=" << pops << "\n";
    for (int p = 1; p <= pops; ++p) {
        os << "[pop]=" << p << "\n";
        for (int i = 1; i <= loci; ++i) {
            if (alleles == 0) {
                const int n = 20 + static_cast<int>(gen() % 11);
                os << i << " " << n << " " << gen() % (n + 1) << "\n";
                continue;
            }
            int counts[64];
            int total = 0;
            for (int k = 0; k < alleles; ++k) total += (counts[k] = static_cast<int>(gen() % 30));
            os << i << " " << total << " " << alleles;
            for (int k = 0; k < alleles; ++k) os << " " << counts[k];
            os << "\n";
        }
    }
    return os.str();
}

ChainState genotype_state(int loci, int pops, int alleles) {
    ChainState s;
    s.codominant = alleles == 0 ? kind_dominant : kind_codominant;
    std::istringstream in(genotype_text(loci, pops, alleles, 1));
    const std::string check = std::string(P_tmpdir) + "/tarnwick_bench_Verif.txt";
    if (read_input(s, in, check) != 0) std::abort();
    s.discarded_loci.assign(static_cast<std::size_t>(s.I), 0);
    randgen.seed(5489UL);
    set_initial_state(s, RunOptions());
    return s;
}

ChainState matrix_state(int loci, int pops, int individuals, bool snp) {
    std::mt19937 gen(2);
    const std::string input = std::string(P_tmpdir) + "/tarnwick_bench_matrix.txt";
    {
        std::ofstream out(input);
        for (int p = 1; p <= pops; ++p)
            for (int n = 1; n <= individuals; ++n) {
                out << n << " " << p;
                for (int i = 0; i < loci; ++i) out << " " << (snp ? gen() % 3 : gen() % 1000);
                out << "\n";
            }
    }
    ChainState s;
    s.codominant = kind_matrix;
    s.SNP_genotypes = snp;
    if (read_input_intensity(s, input, std::string(P_tmpdir) + "/tarnwick_bench_Verif.txt") != 0) std::abort();
    s.discarded_loci.assign(static_cast<std::size_t>(s.I), 0);
    randgen.seed(5489UL);
    set_initial_state(s, RunOptions());
    return s;
}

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

void BM_beta_density_change(benchmark::State& state) {
    double theta = 9.0, sum = 0.0;
    for (auto _ : state) {
        sum += beta_density_change(theta * 1.1, theta, 0.3, 0.25f);
        theta = theta > 20.0 ? 9.0 : theta * 1.001;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_beta_density_change);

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

// One sweep of an update over a state of range(0) loci in 10 populations.
template <typename Sweep>
void sweep_bench(benchmark::State& state, ChainState s, Sweep sweep) {
    for (auto _ : state) sweep(s);
    state.counters["ns_per_locus_pop"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * s.I * s.J, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_sweep_beta_codominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 2), [](ChainState& s) { update_beta_codominant(s); });
}
void BM_sweep_alpha_codominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 2), [](ChainState& s) {
        for (int i = 0; i < s.I; ++i) update_alpha_i_codominant(s, i);
    });
}
void BM_sweep_freq_codominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 2), [](ChainState& s) { update_freq_codominant(s); });
}
void BM_sweep_jump_codominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 2), [](ChainState& s) {
        for (int i = 0; i < s.I; ++i) jump_model_codominant(s, i);
    });
}
void BM_sweep_beta_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 0), [](ChainState& s) { update_beta(s); });
}
void BM_sweep_alpha_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 0), [](ChainState& s) {
        for (int i = 0; i < s.I; ++i) update_alpha_i(s, i);
    });
}
void BM_sweep_ancestral_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 0), [](ChainState& s) { update_ancestral_freq(s); });
}
void BM_sweep_freq_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 0), [](ChainState& s) { update_freq(s); });
}
void BM_sweep_f_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 0), [](ChainState& s) { update_f_random(s); });
}
void BM_sweep_jump_dominant(benchmark::State& st) {
    sweep_bench(st, genotype_state(static_cast<int>(st.range(0)), 10, 0), [](ChainState& s) {
        for (int i = 0; i < s.I; ++i) jump_model(s, i);
    });
}
void BM_sweep_intensity_all(benchmark::State& st) {
    sweep_bench(st, matrix_state(static_cast<int>(st.range(0)), 10, 50, false), [](ChainState& s) {
        update_f_intensity(s);
        update_mu_intensity(s);
        update_delta_intensity(s);
        update_sigma1_intensity(s);
        update_sigma2_intensity(s);
        update_freq_intensity(s);
    });
}
void BM_sweep_snp_all(benchmark::State& st) {
    sweep_bench(st, matrix_state(static_cast<int>(st.range(0)), 10, 50, true), [](ChainState& s) {
        update_f_intensity(s);
        update_freq_intensity(s);
    });
}

BENCHMARK(BM_sweep_beta_codominant)->Arg(1000);
BENCHMARK(BM_sweep_alpha_codominant)->Arg(1000);
BENCHMARK(BM_sweep_freq_codominant)->Arg(1000);
BENCHMARK(BM_sweep_jump_codominant)->Arg(1000);
BENCHMARK(BM_sweep_beta_dominant)->Arg(1000);
BENCHMARK(BM_sweep_alpha_dominant)->Arg(1000);
BENCHMARK(BM_sweep_ancestral_dominant)->Arg(1000);
BENCHMARK(BM_sweep_freq_dominant)->Arg(1000);
BENCHMARK(BM_sweep_f_dominant)->Arg(1000);
BENCHMARK(BM_sweep_jump_dominant)->Arg(1000);
BENCHMARK(BM_sweep_intensity_all)->Arg(200);
BENCHMARK(BM_sweep_snp_all)->Arg(200);

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
