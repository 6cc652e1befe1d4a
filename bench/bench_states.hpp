// States built from generated data for the benchmarks, set up by the
// driver's own initial state, and the arguments the sampler passes to
// gammaln on such a state.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "driver/chain.hpp"
#include "genotype/single_locus_moves.hpp"
#include "genotype/MHupdates.hpp"
#include "model/terms.hpp"
#include "random/mtrand.hpp"

namespace tarnwick::bench {

// The engine of the kernel benchmarks: every sweep on the calling thread.
inline Engine& serial_engine() {
    static Engine e;
    return e;
}


// A genotype file of `loci` loci in `pops` populations: codominant with
// `alleles` alleles, 50 gene copies per population drawn from frequencies
// of the locus (so that rare alleles often go unseen, as in real data), or
// dominant when alleles is 0.
inline std::string genotype_text(int loci, int pops, int alleles, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    std::vector<std::vector<double>> weights(static_cast<std::size_t>(loci));
    for (auto& w : weights) {
        for (int k = 0; k < alleles; ++k) w.push_back(unif(gen) * unif(gen));
    }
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
            const std::vector<double>& w = weights[static_cast<std::size_t>(i - 1)];
            std::discrete_distribution<int> allele(w.begin(), w.end());
            std::vector<int> counts(static_cast<std::size_t>(alleles), 0);
            for (int n = 0; n < 50; ++n) ++counts[static_cast<std::size_t>(allele(gen))];
            os << i << " " << 50 << " " << alleles;
            for (const int c : counts) os << " " << c;
            os << "\n";
        }
    }
    return os.str();
}

inline ChainState genotype_state(int loci, int pops, int alleles) {
    ChainState s;
    s.kind = alleles == 0 ? DataKind::dominant : DataKind::codominant;
    std::istringstream in(genotype_text(loci, pops, alleles, 1));
    const std::string check = std::string(P_tmpdir) + "/tarnwick_bench_Verif.txt";
    if (read_input(s, in, check) != 0) std::abort();
    s.discarded_loci.assign(static_cast<std::size_t>(s.I), 0);
    randgen.seed(5489UL);
    if (!set_initial_state(s, serial_engine(), RunOptions())) std::abort();
    return s;
}

inline ChainState matrix_state(int loci, int pops, int individuals, bool snp) {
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
    s.kind = snp ? DataKind::snp : DataKind::band_intensity;
    if (read_input_intensity(s, input, std::string(P_tmpdir) + "/tarnwick_bench_Verif.txt") != 0) std::abort();
    s.discarded_loci.assign(static_cast<std::size_t>(s.I), 0);
    randgen.seed(5489UL);
    if (!set_initial_state(s, serial_engine(), RunOptions())) std::abort();
    return s;
}

// The arguments the sampler passes to gammaln, in the order it passes them:
// for every cell of a codominant state (10 populations, 2 alleles, locus by
// locus, after 20 sweeps of its effect and frequency moves) theta, N +
// theta, and q theta, q theta + c for each allele. Their spread matters: the
// logarithm inside gammaln takes another path near 1, so a steadily rising
// argument predicts its branches better than the sampler's do. Building
// them draws from randgen.
inline std::vector<double> sampler_arguments_of(int alleles) {
    ChainState s = genotype_state(2000, 10, alleles);
    for (int sweep = 0; sweep < 20; ++sweep) {
        update_beta_codominant(s, serial_engine());
        for (int i = 0; i < s.I; ++i) update_alpha_i_codominant(s, serial_engine(), i);
        update_freq_codominant(s, serial_engine());
    }
    std::vector<double> a;
    for (int i = 0; i < s.I; ++i)
        for (int j = 0; j < s.J; ++j) {
            const locus_data& r = s.pop[j].locus[i];
            const double theta = theta_of(s.alpha[i], s.beta[j]);
            a.push_back(theta);
            a.push_back(r.nb_genes + theta);
            for (int k = 0; k < r.nb_alleles; ++k) {
                const double qt = s.freq_locus[i].allele[k] * theta;
                a.push_back(qt);
                a.push_back(qt + r.data_allele_count[k]);
            }
        }
    return a;
}

}  // namespace tarnwick::bench
