// Candidate kernels for a faster log-gamma and log of the likelihood terms,
// by cost and by accuracy.
//
// First a table of accuracy: each kernel over samples of the arguments the
// sampler passes (the codominant, dominant and matrix terms), in units in
// the last place (ulp: the count of doubles between a result and the
// reference) against the described gammaln and against glibc's lgamma or
// log, maximum and 99.9th percentile, with the largest absolute error and
// the largest error in ulp of max(|reference|, 1) ("ulp1");
// then, for the kernels whose code differs between vector targets, the
// share of results whose bits differ from the 128-bit SSE4 target's. Then
// the Google Benchmark timings: ns_per_value over batches of 4, 8, 64 and
// 1024 arguments (one call a batch) taken from the sampler's own arguments.
//
// The argument ranges, from the code:
// - theta = exp(-(alpha + beta)), alpha and beta unbounded random walks
//   (priors N(0, 1) and N(-1, 1)): in practice 1e-3 to 1e4;
// - codominant: q of an ancestral frequency is in (0, 1) (an open window
//   between two alleles: no floor), c from 0 to N, N the gene copies (up to
//   thousands): arguments theta, N + theta, q theta (down to 1e-10 and
//   below) and q theta + c (near every integer c when q theta is small);
// - dominant and matrix kinds (the beta-density change): theta, pa theta,
//   (1 - pa) theta with pa in [1e-6, 0.999999];
// - logarithms: ln p and ln(1 - p) of band frequencies in [1e-6, 0.999999],
//   ln P and ln(1 - P) of band probabilities, ln of float genotype
//   probabilities (SNP matrix), and inside gammaln ln(x + 5.5) and the
//   series' ln(2.5066... ser / x).
//
// Last, a prototype of a term on a batch: S(theta) of the J cells of a
// codominant locus gathered into one kernel call, checked bit for bit
// against the described S with gammaln as the kernel, and timed per cell.
//
// --accuracy_only prints the tables alone.
#include <benchmark/benchmark.h>
#include <sleef.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_states.hpp"
#include "fast_kernels.hpp"
#include "kernels/batch_kernels.hpp"
#include "hwy/targets.h"
#include "genotype/MHupdates.hpp"
#include "model/likelihood.hpp"
#include "model/terms.hpp"

namespace tarnwick::fast_bench {

namespace {

// --- The program's -fast kernels (src/kernels), as -fast runs them ---------

void program_fast_lgamma(const double* x, double* y, std::size_t n) { fast_kernels()->lgamma(x, y, n); }
void program_fast_log(const double* x, double* y, std::size_t n) { fast_kernels()->log(x, y, n); }

// --- Scalar kernels -------------------------------------------------------

void described_gammaln(const double* x, double* y, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) y[k] = gammaln(x[k]);
}
void glibc_lgamma(const double* x, double* y, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        int sign = 0;
        y[k] = lgamma_r(x[k], &sign);
    }
}
void glibc_log(const double* x, double* y, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) y[k] = std::log(x[k]);
}

double poly(const double* c, int degree, double x) {
    double p = c[degree];
    for (int d = degree - 1; d >= 0; --d) p = p * x + c[d];
    return p;
}

// The series rearranged as in the vector kernels, one value at a time with
// glibc's log: what the divisions cost without vectors.
void scalar_series_one_division(const double* x, double* y, std::size_t n) {
    const SeriesPolynomials& p = series_polynomials();
    for (std::size_t k = 0; k < n; ++k) {
        const double t = x[k] + 5.5;
        const double tmp = t - (x[k] + 0.5) * std::log(t);
        y[k] = std::log(poly(p.num, 6, x[k]) / poly(p.den, 7, x[k])) - tmp;
    }
}

// --- SLEEF on the default x86-64 target (SSE2); the wider variants are in
// fast_kernels_hwy.cpp, one a Highway target ---------------------------------

template <class F>
void over_d2(const double* x, double* y, std::size_t n, F f) {
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) _mm_storeu_pd(y + k, f(_mm_loadu_pd(x + k)));
    if (k < n) {
        double in[2] = {x[k], 1.0}, out[2];
        _mm_storeu_pd(out, f(_mm_loadu_pd(in)));
        y[k] = out[0];
    }
}
void sleef_lgamma_d2(const double* x, double* y, std::size_t n) {
    over_d2(x, y, n, [](__m128d v) { return Sleef_lgammad2_u10(v); });
}
void sleef_lgamma_d2_sse2(const double* x, double* y, std::size_t n) {
    over_d2(x, y, n, [](__m128d v) { return Sleef_lgammad2_u10sse2(v); });
}
void sleef_log_d2(const double* x, double* y, std::size_t n) {
    over_d2(x, y, n, [](__m128d v) { return Sleef_logd2_u10(v); });
}
void sleef_log_d2_sse2(const double* x, double* y, std::size_t n) {
    over_d2(x, y, n, [](__m128d v) { return Sleef_logd2_u10sse2(v); });
}

// --- The kernels, by what they compute ------------------------------------

struct Kernel {
    const char* name;
    BatchKernel run;
    bool vector_targets;  // dispatched among Highway targets
};

const std::vector<Kernel>& lgamma_kernels() {
    static const std::vector<Kernel> k = {
        {"gammaln (described, scalar)", described_gammaln, false},
        {"glibc lgamma_r (scalar)", glibc_lgamma, false},
        {"series, 1 division, glibc log (scalar)", scalar_series_one_division, false},
        {"SLEEF lgammad2_u10 (SLEEF dispatch)", sleef_lgamma_d2, false},
        {"SLEEF lgammad2_u10sse2 (fixed)", sleef_lgamma_d2_sse2, false},
        {"SLEEF lgamma u10 of target", sleef_lgamma_of_target, true},
        {"series, 1 division, SLEEF log u10", series_sleef_log_one_division, true},
        {"series, 0 divisions, SLEEF log u10", series_sleef_log_no_division, true},
        {"series, 1 division, Highway Log", series_hwy_log_one_division, true},
        {"series, 0 divisions, Highway Log", series_hwy_log_no_division, true},
        {"tarnwick -fast lgamma", program_fast_lgamma, true},
    };
    return k;
}

const std::vector<Kernel>& log_kernels() {
    static const std::vector<Kernel> k = {
        {"glibc log (scalar)", glibc_log, false},
        {"SLEEF logd2_u10 (SLEEF dispatch)", sleef_log_d2, false},
        {"SLEEF logd2_u10sse2 (fixed)", sleef_log_d2_sse2, false},
        {"SLEEF log u10 of target", sleef_log_of_target, true},
        {"Highway Log", hwy_log, true},
        {"tarnwick -fast log", program_fast_log, true},
    };
    return k;
}

// The Highway targets compared: 128-bit without fused multiply-add (every
// x86-64 processor of the last fifteen years), AVX2 with it, AVX-512.
struct Target {
    const char* name;
    std::int64_t bit;
};
const Target targets[] = {{"SSE4", HWY_SSE4}, {"AVX2", HWY_AVX2}, {"AVX3", HWY_AVX3}};

std::vector<Target> available_targets() {
    std::vector<Target> t;
    for (const Target& x : targets)
        if ((hwy::SupportedTargets() & x.bit) != 0) t.push_back(x);
    return t;
}

// --- Samples of the arguments ---------------------------------------------

struct Sample {
    std::string name;
    std::vector<double> x;
};

double log_uniform(std::mt19937_64& g, double lo, double hi) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    return std::exp(u(g));
}

// The sampler's own arguments: a codominant state of 2000 loci in 10
// populations after 20 sweeps (bench_states.hpp).
const std::vector<double>& sampler_arguments(int alleles) {
    static const std::vector<double> two = bench::sampler_arguments_of(2);
    static const std::vector<double> ten = bench::sampler_arguments_of(10);
    return alleles == 10 ? ten : two;
}

std::vector<Sample> lgamma_samples() {
    std::mt19937_64 g(31);
    std::vector<Sample> s;
    s.push_back({"sampler, codominant, 2 alleles", sampler_arguments(2)});
    s.push_back({"sampler, codominant, 10 alleles", sampler_arguments(10)});
    Sample cod{"codominant ranges: theta 1e-3..1e4, q 1e-8..1, c 0..200, N 0..2000", {}};
    std::uniform_int_distribution<int> count(0, 200), genes(0, 2000);
    for (int k = 0; k < 50000; ++k) {
        const double theta = log_uniform(g, 1e-3, 1e4);
        const double qt = log_uniform(g, 1e-8, 1.0) * theta;
        cod.x.insert(cod.x.end(), {theta, genes(g) + theta, qt, qt + count(g)});
    }
    s.push_back(cod);
    Sample band{"theta sides: theta, pa theta, (1 - pa) theta, pa 1e-6..0.999999", {}};
    std::uniform_real_distribution<double> u(1e-6, 0.999999);
    for (int k = 0; k < 50000; ++k) {
        const double theta = log_uniform(g, 1e-3, 1e4);
        const double pa = k % 2 == 0 ? u(g) : log_uniform(g, 1e-6, 0.999999);
        band.x.insert(band.x.end(), {theta, pa * theta, (1.0 - pa) * theta});
    }
    s.push_back(band);
    return s;
}

std::vector<Sample> log_samples() {
    std::mt19937_64 g(37);
    std::uniform_real_distribution<double> u(1e-6, 0.999999);
    std::vector<Sample> s;
    Sample freq{"frequencies p, 1 - p; band probabilities P, 1 - P", {}};
    for (int k = 0; k < 50000; ++k) {
        const double p = k % 2 == 0 ? u(g) : log_uniform(g, 1e-6, 0.999999);
        const double F = log_uniform(g, 1e-4, 0.9999);
        const double P = band_probability(static_cast<float>(p), F);
        freq.x.insert(freq.x.end(), {p, 1.0 - p, P, 1.0 - P});
    }
    s.push_back(freq);
    Sample geno{"genotype probabilities of the SNP matrix (floats)", {}};
    for (int k = 0; k < 50000; ++k) {
        const float p = static_cast<float>(k % 2 == 0 ? u(g) : log_uniform(g, 1e-6, 0.999999));
        const double F = log_uniform(g, 1e-4, 0.9999);
        const float q = 1.0f - p;
        const double inbred = F * static_cast<double>(p) * static_cast<double>(q);
        geno.x.push_back(static_cast<float>(static_cast<double>(q * q) + inbred));
        geno.x.push_back(static_cast<float>(static_cast<double>(2.0f * p * q) * (1.0 - F)));
        geno.x.push_back(static_cast<float>(static_cast<double>(p * p) + inbred));
    }
    s.push_back(geno);
    Sample inside{"inside gammaln: x + 5.5 and 2.50662... ser / x, sampler's x", {}};
    for (const double x : sampler_arguments(10)) {
        double ser = 1.000000000190015, y = x;
        static const double cof[6] = {76.18009172947146, -86.50532032941678, 24.01409824083091,
                                      -1.231739572450155, 0.001208650973866179, -5.395239384953e-6};
        for (const double c : cof) ser = ser + c / (y = y + 1.0);
        inside.x.insert(inside.x.end(), {x + 5.5, 2.5066282746310007 * ser / x});
    }
    s.push_back(inside);
    return s;
}

// --- Accuracy ---------------------------------------------------------------

// Doubles in order as integers: the ulp distance is their difference.
double ulp_distance(double a, double b) {
    auto ordered = [](double v) {
        std::int64_t i;
        std::memcpy(&i, &v, sizeof i);
        return static_cast<long double>(i < 0 ? INT64_MIN - i : i);
    };
    return static_cast<double>(std::fabs(ordered(a) - ordered(b)));
}

struct Errors {
    // max_scaled: the largest error in ulp of max(|reference|, 1), the
    // measure that matters near the zeros of lgamma at 1 and 2, where a
    // term of a sum is tiny and its own ulp tells nothing of the sum's.
    double max_ulp = 0.0, p999_ulp = 0.0, max_abs = 0.0, max_scaled = 0.0;
    std::size_t not_finite = 0;
};

Errors errors(const std::vector<double>& y, const std::vector<double>& ref) {
    Errors e;
    std::vector<double> u(y.size());
    for (std::size_t k = 0; k < y.size(); ++k) {
        if (!std::isfinite(y[k])) {
            ++e.not_finite;
            u[k] = INFINITY;
            continue;
        }
        u[k] = ulp_distance(y[k], ref[k]);
        e.max_abs = std::max(e.max_abs, std::fabs(y[k] - ref[k]));
        const double unit = std::max(std::fabs(ref[k]), 1.0);
        e.max_scaled = std::max(e.max_scaled, std::fabs(y[k] - ref[k]) / (std::nextafter(unit, INFINITY) - unit));
    }
    std::sort(u.begin(), u.end());
    e.max_ulp = u.empty() ? 0.0 : u.back();
    e.p999_ulp = u.empty() ? 0.0 : u[static_cast<std::size_t>(0.999 * static_cast<double>(u.size() - 1))];
    return e;
}

std::vector<double> apply(BatchKernel k, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    // Batches of 64, as the terms would call it; the result of a lane does
    // not depend on the batch (checked below for the vector kernels).
    for (std::size_t at = 0; at < x.size(); at += 64) k(x.data() + at, y.data() + at, std::min<std::size_t>(64, x.size() - at));
    return y;
}

void print_errors(const char* name, const Errors& described, const Errors& glibc, bool with_described) {
    std::printf("  %-46s", name);
    if (with_described)
        std::printf(" %8.3g %8.3g %8.2e %8.3g |", described.max_ulp, described.p999_ulp, described.max_abs,
                    described.max_scaled);
    std::printf(" %8.3g %8.3g %8.2e %8.3g", glibc.max_ulp, glibc.p999_ulp, glibc.max_abs, glibc.max_scaled);
    if (glibc.not_finite > 0) std::printf("  (%zu not finite)", glibc.not_finite);
    std::printf("\n");
}

// A kernel's name with the target it ran on.
std::string with_target(const Kernel& k, const char* target) {
    return k.vector_targets ? std::string(k.name) + " [" + target + "]" : std::string(k.name);
}

// Whether every lane's result is the same when the values come in batches
// of 1, 3 and 1024 as in batches of 64.
bool same_in_any_batch(BatchKernel k, const std::vector<double>& x, const std::vector<double>& y64) {
    for (const std::size_t b : {std::size_t{1}, std::size_t{3}, std::size_t{1024}}) {
        std::vector<double> y(x.size());
        for (std::size_t at = 0; at < x.size(); at += b) k(x.data() + at, y.data() + at, std::min(b, x.size() - at));
        if (std::memcmp(y.data(), y64.data(), y.size() * sizeof(double)) != 0) return false;
    }
    return true;
}

void accuracy_of(const std::vector<Kernel>& kernels, const std::vector<Sample>& samples, bool lgamma) {
    for (const Sample& s : samples) {
        const auto [lo, hi] = std::minmax_element(s.x.begin(), s.x.end());
        std::printf("\n%s: %zu values, %.3g to %.3g\n", s.name.c_str(), s.x.size(), *lo, *hi);
        if (lgamma)
            std::printf("  %-46s %35s | %35s\n", "", "vs gammaln: ulp max, 99.9%, abs, ulp1",
                        "vs glibc lgamma: the same");
        else
            std::printf("  %-46s %35s\n", "", "vs glibc log: ulp max, 99.9%, abs, ulp1");
        const std::vector<double> described = lgamma ? apply(described_gammaln, s.x) : std::vector<double>{};
        const std::vector<double> glibc = apply(lgamma ? glibc_lgamma : glibc_log, s.x);
        for (const Kernel& k : kernels) {
            const std::vector<Target> ts = k.vector_targets ? available_targets() : std::vector<Target>{{"", 0}};
            std::vector<std::vector<double>> done;
            for (const Target& t : ts) {
                restrict_vector_target(t.bit);
                if (k.vector_targets && std::strcmp(vector_target(), t.name) != 0)
                    std::printf("  (asked for %s, dispatched to %s)\n", t.name, vector_target());
                const std::vector<double> y = apply(k.run, s.x);
                if (k.vector_targets && !same_in_any_batch(k.run, s.x, y))
                    std::printf("  %s: a lane's result depends on the batch\n", with_target(k, t.name).c_str());
                print_errors(with_target(k, t.name).c_str(), lgamma ? errors(y, described) : Errors{},
                             errors(y, glibc), lgamma);
                // The bits against each target before this one.
                for (std::size_t before = 0; before < done.size(); ++before) {
                    std::size_t differ = 0;
                    for (std::size_t n = 0; n < y.size(); ++n)
                        differ += std::memcmp(&y[n], &done[before][n], sizeof(double)) != 0;
                    std::printf("  %-46s %.2f%% of the values differ in bits from [%s]\n", "",
                                100.0 * static_cast<double>(differ) / static_cast<double>(y.size()), ts[before].name);
                }
                done.push_back(y);
            }
            restrict_vector_target(0);
        }
    }
}

// --- A term on a batch: S(theta) of the J cells of a locus -------------------

// The codominant partial log-likelihood S of every cell of locus i at the
// cells' current theta, as a locus move would compute it with a batch
// kernel: the arguments of all J cells gathered in the order the described
// code evaluates them (lnG(N + theta) only when N > 0, lnG(q theta + c)
// only when c > 0), one kernel call, then each S added up in the described
// order. S[j] receives cell j's.
struct LocusBatch {
    std::vector<double> args, out;
};

void batched_partial_logliks(const ChainState& s, int i, BatchKernel k, LocusBatch& b, double* S) {
    const freq_data& q = s.freq_locus[i];
    const std::size_t most = static_cast<std::size_t>(s.J) * (2 + 2 * static_cast<std::size_t>(q.nb_alleles));
    if (b.args.size() < most) {
        b.args.resize(most);
        b.out.resize(most);
    }
    double* const args = b.args.data();
    std::size_t n = 0;
    for (int j = 0; j < s.J; ++j) {
        const locus_data& r = s.pop[j].locus[i];
        const double theta = theta_of(s.alpha[i], s.beta[j]);
        args[n++] = theta;
        if (r.nb_genes != 0) args[n++] = r.nb_genes + theta;
        for (int a = 0; a < q.nb_alleles; ++a) {
            const double qt = q.allele[a] * theta;
            args[n++] = qt;
            if (r.data_allele_count[a] != 0) args[n++] = qt + r.data_allele_count[a];
        }
    }
    k(args, b.out.data(), n);
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        const locus_data& r = s.pop[j].locus[i];
        const double lg_theta = b.out[at++];
        const double lg_genes_theta = r.nb_genes != 0 ? b.out[at++] : lg_theta;
        double sum = lg_theta - lg_genes_theta;
        for (int a = 0; a < q.nb_alleles; ++a) {
            const double lg_qt = b.out[at++];
            const double lg_qt_c = r.data_allele_count[a] != 0 ? b.out[at++] : lg_qt;
            sum += lg_qt_c - lg_qt;
        }
        S[j] = sum;
    }
}

// The sampler's codominant state of 2000 loci in 10 populations with 2 or
// 10 alleles after 20 sweeps.
const ChainState& codominant_state(int alleles) {
    static ChainState two, ten;
    ChainState& c = alleles == 10 ? ten : two;
    if (c.I == 0) {
        c = bench::genotype_state(2000, 10, alleles);
        for (int sweep = 0; sweep < 20; ++sweep) {
            update_beta_codominant(c, bench::serial_engine());
            for (int i = 0; i < c.I; ++i) update_alpha_i_codominant(c, bench::serial_engine(), i);
            update_freq_codominant(c, bench::serial_engine());
        }
    }
    return c;
}

// The batched S against the described one cell by cell: with the described
// gammaln as the kernel every S must be the same double; with a vector
// kernel, the largest difference.
void print_batched_terms() {
    for (const int alleles : {2, 10}) {
        const ChainState& s = codominant_state(alleles);
        LocusBatch b;
        std::vector<double> S(static_cast<std::size_t>(s.J));
        std::size_t differ = 0;
        double most = 0.0;
        for (int i = 0; i < s.I; ++i) {
            batched_partial_logliks(s, i, described_gammaln, b, S.data());
            std::vector<double> fast(S.size());
            batched_partial_logliks(s, i, series_hwy_log_one_division, b, fast.data());
            for (int j = 0; j < s.J; ++j) {
                const double now = codominant_partial_loglik(s.pop[j].locus[i], s.freq_locus[i], theta_of(s.alpha[i], s.beta[j]));
                differ += std::memcmp(&now, &S[static_cast<std::size_t>(j)], sizeof now) != 0;
                most = std::max(most, std::fabs(fast[static_cast<std::size_t>(j)] - now));
            }
        }
        std::printf("S of %d cells, %d alleles, batched by locus: %zu differ in bits from the described S with "
                    "gammaln as the kernel; series + Highway Log [%s]: largest difference %.2e\n",
                    s.I * s.J, alleles, differ, vector_target(), most);
    }
}

void print_accuracy() {
    std::printf("Vector targets of this processor (Highway):");
    for (const Target& t : available_targets()) std::printf(" %s", t.name);
    std::printf("; best: %s, %zu doubles a vector\n", vector_target(), vector_lanes());
    std::printf("\n== log-gamma ==\n");
    accuracy_of(lgamma_kernels(), lgamma_samples(), true);
    std::printf("\n== log ==\n");
    accuracy_of(log_kernels(), log_samples(), false);
    std::printf("\n== a term on a batch ==\n");
    print_batched_terms();
    std::printf("\n");
    std::fflush(stdout);
}

// --- Cost -------------------------------------------------------------------

// 4096 of the sampler's arguments (codominant, 10 alleles), or of the
// frequencies' and band probabilities' for the logs, in batches of
// range(0) values, one kernel call a batch.
void cost(benchmark::State& state, BatchKernel k, std::int64_t target, bool lgamma) {
    static const std::vector<double> lg = [] {
        const std::vector<double>& a = sampler_arguments(10);
        return std::vector<double>(a.begin(), a.begin() + 4096);
    }();
    static const std::vector<double> lo = [] {
        const std::vector<double> a = log_samples().front().x;
        return std::vector<double>(a.begin(), a.begin() + 4096);
    }();
    const std::vector<double>& x = lgamma ? lg : lo;
    if (!restrict_vector_target(target)) {
        state.SkipWithError("target not supported");
        return;
    }
    const std::size_t batch = static_cast<std::size_t>(state.range(0));
    std::vector<double> y(x.size());
    for (auto _ : state) {
        for (std::size_t at = 0; at < x.size(); at += batch) k(x.data() + at, y.data() + at, std::min(batch, x.size() - at));
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    restrict_vector_target(0);
    state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(x.size()) * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// S of every cell of every locus of the codominant state: the described
// function cell by cell, and batched by locus with a kernel; ns_per_cell.
void term_cost(benchmark::State& state, BatchKernel k, std::int64_t target, int alleles) {
    const ChainState& s = codominant_state(alleles);
    if (!restrict_vector_target(target)) {
        state.SkipWithError("target not supported");
        return;
    }
    LocusBatch b;
    std::vector<double> S(static_cast<std::size_t>(s.J));
    for (auto _ : state) {
        for (int i = 0; i < s.I; ++i) {
            if (k == nullptr) {
                for (int j = 0; j < s.J; ++j)
                    S[static_cast<std::size_t>(j)] =
                        codominant_partial_loglik(s.pop[j].locus[i], s.freq_locus[i], theta_of(s.alpha[i], s.beta[j]));
            } else {
                batched_partial_logliks(s, i, k, b, S.data());
            }
            benchmark::DoNotOptimize(S.data());
        }
        benchmark::ClobberMemory();
    }
    restrict_vector_target(0);
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(s.I) * s.J * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void register_term_costs() {
    struct Way {
        const char* name;
        BatchKernel k;
        bool vector_targets;
    };
    const Way ways[] = {{"S by cell (described)", nullptr, false},
                        {"S batched by locus, gammaln kernel", described_gammaln, false},
                        {"S batched by locus, series + Highway Log", series_hwy_log_one_division, true}};
    for (const Way& w : ways) {
        const std::vector<Target> ts = w.vector_targets ? available_targets() : std::vector<Target>{{"", 0}};
        for (const Target& t : ts) {
            const std::string name = w.vector_targets ? std::string(w.name) + " [" + t.name + "]" : std::string(w.name);
            const BatchKernel k = w.k;
            const std::int64_t bit = t.bit;
            benchmark::RegisterBenchmark(name.c_str(), [k, bit](benchmark::State& st) {
                term_cost(st, k, bit, static_cast<int>(st.range(0)));
            })->Arg(2)->Arg(10);
        }
    }
}

void register_costs(const std::vector<Kernel>& kernels, bool lgamma) {
    for (const Kernel& k : kernels) {
        const std::vector<Target> ts = k.vector_targets ? available_targets() : std::vector<Target>{{"", 0}};
        for (const Target& t : ts) {
            const BatchKernel run = k.run;
            const std::int64_t bit = t.bit;
            benchmark::RegisterBenchmark(with_target(k, t.name).c_str(),
                                         [run, bit, lgamma](benchmark::State& s) { cost(s, run, bit, lgamma); })
                ->Arg(4)
                ->Arg(8)
                ->Arg(64)
                ->Arg(1024);
        }
    }
}

}  // namespace
}  // namespace tarnwick::fast_bench

int main(int argc, char** argv) {
    using namespace tarnwick::fast_bench;
    bool accuracy_only = false;
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--accuracy_only") == 0) accuracy_only = true;
        else argv[kept++] = argv[k];
    }
    argc = kept;
    print_accuracy();
    if (accuracy_only) return 0;
    benchmark::Initialize(&argc, argv);
    register_costs(lgamma_kernels(), true);
    register_costs(log_kernels(), false);
    register_term_costs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
