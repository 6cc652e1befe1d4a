// Simulation-based calibration of the population-frequency moves.
//
// With every other parameter held fixed (the effects, the ancestral
// frequency, Fis and, for band intensities, the component locations and
// scales), the frequency of cell (locus i, population j) has the prior
// Beta(theta pa, theta (1 - pa)), theta = exp(-(alpha_i + beta_j)), and its
// data depend on it alone: each cell is a replicate of its own. Its true
// frequency is drawn from the whole prior (in logarithms, so that a
// frequency of 1e-40 is drawn as such), its data from that frequency, and
// the frequency update alone is run on the state from a fixed start: 15
// tuning blocks of 10 sweeps, 100 sweeps of burn-in, then 19 draws kept one
// sweep in 20 (a thinning at which the ranks of the correct moves pass over
// many seeds, the very rare allele's deep tail included). When the update
// samples the conditional posterior, the rank of the truth among the kept
// draws (how many lie below it, 0 to 19) is uniform, and so are the 20 bin
// counts of the ranks of many cells (Talts, Betancourt, Simpson, Vehtari and
// Gelman 2018).
//
// The truth and the data come from a generator of their own, so that the
// chain's draws (randgen) neither depend on them nor move them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"
#include "model/current_terms.hpp"
#include "model/likelihood.hpp"
#include "model/logit_frequency.hpp"
#include "model/terms.hpp"
#include "random/chi_square.hpp"
#include "random/quantiles.hpp"

namespace tarnwick::frequency_calibration {

// The truth and the data: std::mt19937_64, whose outputs the standard
// fixes, with the conversions written out here (those of the standard
// distributions differ between libraries).
class SimulationGenerator {
public:
    explicit SimulationGenerator(std::uint64_t seed) : gen_(seed) {}

    // Uniform on (0, 1), never 0 or 1.
    double open_unit() { return (static_cast<double>(gen_() >> 11) + 0.5) * 0x1p-53; }

    // Standard normal, by Marsaglia's polar method.
    double normal() {
        for (;;) {
            const double u = 2.0 * open_unit() - 1.0;
            const double v = 2.0 * open_unit() - 1.0;
            const double r = u * u + v * v;
            if (r > 0.0 && r < 1.0) return u * std::sqrt(-2.0 * std::log(r) / r);
        }
    }

    // ln of a Gamma(shape, 1) variate: Marsaglia and Tsang (2000) for shape
    // 1 or more; below, Gamma(shape + 1) U^(1 / shape), taken in logs
    // because U^(1 / shape) underflows a double for small shapes.
    double log_gamma_variate(double shape) {
        if (shape < 1.0) return log_gamma_variate(shape + 1.0) + std::log(open_unit()) / shape;
        const double d = shape - 1.0 / 3.0;
        const double c = 1.0 / std::sqrt(9.0 * d);
        for (;;) {
            double x, v;
            do {
                x = normal();
                v = 1.0 + c * x;
            } while (v <= 0.0);
            v = v * v * v;
            const double u = open_unit();
            if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return std::log(d * v);
        }
    }

    // The logit of a Beta(a, b) variate, X / (X + Y) with X ~ Gamma(a) and
    // Y ~ Gamma(b): ln X - ln Y, finite however close to 0 or 1 it lies.
    double beta_logit(double a, double b) { return log_gamma_variate(a) - log_gamma_variate(b); }

    int binomial(int n, double P) {
        int k = 0;
        for (int t = 0; t < n; ++t) k += open_unit() < P ? 1 : 0;
        return k;
    }

private:
    std::mt19937_64 gen_;
};

// The frequency of logit x (0 below 1e-308, 1 within 1e-16 of it, where
// only the logit still tells the truth from a draw), and the logit a cell
// holds: under -logit_freq the logit itself, otherwise that of the float.
inline double frequency_of_logit(double x) { return 1.0 / (1.0 + std::exp(-x)); }
inline double logit_of(const ChainState& s, const locus_data& r) {
    if (s.logit_freq) return r.logit;
    const double pd = r.freq;
    return std::log(pd) - std::log(1.0 - pd);
}

// One prior a locus follows: theta and the ancestral frequency.
struct PriorCase {
    const char* name;
    double theta;
    double pa;
};

// A common allele, two rare ones at the theta of Fst 0.015 (65.7), and
// their mirror images, the counted allele near fixation: theta pa 0.2
// puts 16 % of the prior's mass below 1e-6, theta pa 0.05 63 % (Python,
// the incomplete beta function of tests/random/make_quantiles.py). Theta pa
// 0.05 puts 1.6 % below the smallest normal float, 1.2e-38; theta (1 - pa)
// 0.05 puts 45 % closer to 1 than 6e-8 (the largest float below 1), and
// theta (1 - pa) 0.2 4 %: no float frequency can follow there, so a
// sampler held in the float's range fails those cases.
inline std::vector<PriorCase> prior_cases() {
    return {{"common allele, Beta(6, 14)", 20.0, 0.3},
            {"rare allele, theta 65.7, theta pa 0.2", 65.7, 0.2 / 65.7},
            {"very rare allele, theta 65.7, theta pa 0.05", 65.7, 0.05 / 65.7},
            {"near fixation, theta 65.7, theta (1 - pa) 0.2", 65.7, 1.0 - 0.2 / 65.7},
            {"nearer fixation, theta 65.7, theta (1 - pa) 0.05", 65.7, 1.0 - 0.05 / 65.7}};
}

// Fis of population j: four values cycling over the populations.
inline double population_fis(int j) { return 0.1 * (j % 4); }

// Genotype probabilities of a population with frequency p and Fis F, in
// double: no band copy, one, two.
struct GenotypeLaw {
    double P0, P1, P2;
};
inline GenotypeLaw genotype_law(double p, double F) {
    const double q = 1.0 - p;
    return {q * q + F * p * q, 2.0 * p * q * (1.0 - F), p * p + F * p * q};
}
inline int draw_genotype(const GenotypeLaw& g, SimulationGenerator& gen) {
    const double u = gen.open_unit();
    return u < g.P0 ? 0 : u < g.P0 + g.P1 ? 1 : 2;
}

// Writes the data of cell (i, j) drawn given its true frequency p.
using CellSimulator = std::function<void(ChainState&, int i, int j, double p, SimulationGenerator&)>;
using FrequencyUpdate = void (*)(ChainState&, Engine&);

constexpr int kept_draws = 19;
constexpr int thin = 20;
constexpr int tuning_blocks = 15;
constexpr int block_length = 10;
constexpr int burn_in = 100;

// Between tuning blocks each cell's step follows its acceptance rate, as in
// the driver's pilot runs (raised above 0.5, lowered below 0.3) but by a
// factor 1.5, so that a step of 1 reaches the tens a very rare allele
// wants within the blocks.
inline void tune_steps(ChainState& s, const std::vector<std::vector<double>>& acc_before) {
    for (int i = 0; i < s.I; ++i)
        for (int j = 0; j < s.J; ++j) {
            const double rate = (s.acc_freq[i][j] - acc_before[i][j]) / block_length;
            if (rate > 0.5) s.e_freq[i][j] *= 1.5;
            if (rate < 0.3) s.e_freq[i][j] /= 1.5;
        }
}

// Sets up the priors of the loci (locus i follows case i % cases), draws
// every cell's truth and data, runs the chain of `update` on the serial
// engine and returns, for each case, the rank of the truth of each of its
// cells. The state must have as many loci as a multiple of the cases, and
// every other array the update reads filled; f and the frequencies are set
// here, log_likelihood and the terms rebuilt.
inline std::vector<std::vector<double>> truth_ranks(ChainState& s, Engine& engine, FrequencyUpdate update,
                                                     const CellSimulator& simulate, std::uint64_t seed) {
    const std::vector<PriorCase> cases = prior_cases();
    const int nb_cases = static_cast<int>(cases.size());
    SimulationGenerator gen(seed);
    std::vector<std::vector<double>> truth(s.I, std::vector<double>(s.J));
    for (int j = 0; j < s.J; ++j) {
        s.beta[j] = 0.0;
        s.f[j] = population_fis(j);
    }
    for (int i = 0; i < s.I; ++i) {
        const PriorCase& c = cases[i % nb_cases];
        s.alpha[i] = -std::log(c.theta);
        s.discarded_loci[i] = 0;
        s.freq_ancestral[i] = c.pa;
        for (int j = 0; j < s.J; ++j) {
            const double theta = theta_of(s.alpha[i], s.beta[j]);
            truth[i][j] = gen.beta_logit(theta * c.pa, theta * (1.0 - c.pa));
            simulate(s, i, j, frequency_of_logit(truth[i][j]), gen);
            s.pop[j].locus[i].freq = static_cast<float>(c.pa);
            s.e_freq[i][j] = s.logit_freq ? 1.0 : 0.2;  // the driver's starting steps
            s.acc_freq[i][j] = 0.0;
        }
    }
    if (s.logit_freq) hold_frequencies_as_logits(s);
    if (!setup_current_terms(s)) std::abort();
    s.log_likelihood = allelecount_loglikelihood(s);

    for (int b = 0; b < tuning_blocks; ++b) {
        const std::vector<std::vector<double>> acc_before = s.acc_freq;
        for (int t = 0; t < block_length; ++t) update(s, engine);
        tune_steps(s, acc_before);
    }
    for (int t = 0; t < burn_in; ++t) update(s, engine);

    std::vector<std::vector<int>> below(s.I, std::vector<int>(s.J, 0));
    for (int d = 0; d < kept_draws; ++d) {
        for (int t = 0; t < thin; ++t) update(s, engine);
        for (int i = 0; i < s.I; ++i)
            for (int j = 0; j < s.J; ++j)
                if (logit_of(s, s.pop[j].locus[i]) < truth[i][j]) ++below[i][j];
    }
    std::vector<std::vector<double>> ranks(nb_cases);
    for (int i = 0; i < s.I; ++i)
        for (int j = 0; j < s.J; ++j) ranks[i % nb_cases].push_back(below[i][j]);
    return ranks;
}

// The edges between the 20 ranks, for chi_square::summarise.
constexpr double rank_edges[kept_draws] = {0.5,  1.5,  2.5,  3.5,  4.5,  5.5,  6.5,  7.5,  8.5, 9.5,
                                           10.5, 11.5, 12.5, 13.5, 14.5, 15.5, 16.5, 17.5, 18.5};

// Each case's rank counts against the 0.999 quantile of the chi-square law
// with 19 degrees of freedom: below it where `calibrated` says the update
// samples the case's posterior, above it where it must not. The statistics
// are printed either way, to show the margin. At the tests' seeds the
// correct logit moves give 15 to 26 (over 20 other seeds, 180 statistics
// from 7 to 43.6, mean 21); planted in them, a Jacobian left out gives more
// than 10 000 on the rare alleles, and the exponent theta pa taken 20 % too
// large or too small 50 or more on some case of every kind (10 % too large
// shows only on the band intensities' very rare allele, 10 % too small
// nowhere).
inline void expect_calibration(const std::vector<std::vector<double>>& ranks, const std::vector<bool>& calibrated) {
    const std::vector<PriorCase> cases = prior_cases();
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].name);
        const chi_square::Summary sum = chi_square::summarise(ranks[c], rank_edges);
        std::printf("    %-45s %4zu cells, chi-square %7.2f; rank counts %s\n", cases[c].name, ranks[c].size(),
                    sum.statistic, sum.counts.c_str());
        if (calibrated[c]) {
            EXPECT_LT(sum.statistic, quantiles::chi2_19_999) << "rank counts " << sum.counts;
        } else {
            EXPECT_GT(sum.statistic, quantiles::chi2_19_999) << "rank counts " << sum.counts;
        }
    }
}

}  // namespace tarnwick::frequency_calibration
