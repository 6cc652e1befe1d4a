// Small chain states of every data kind, built by hand for the tests of the
// genotype model (and reusable by other subsystems' tests).
//
// make_state() fills every array the updates read, with data and parameter
// values drawn from its own std::mt19937 (never from randgen, so building a
// state leaves the generator under test untouched), and sets log_likelihood
// from a full recomputation. state_difference() compares two states bit for
// bit and names the first member that differs.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/chain_state.hpp"
#include "model/current_terms.hpp"
#include "model/likelihood.hpp"
#include "model/logit_frequency.hpp"
#include "reference_terms.hpp"

namespace tarnwick::test_states {

using tarnwick::DataKind;

inline const char* kind_name(DataKind k) {
    switch (k) {
        case DataKind::codominant: return "codominant";
        case DataKind::dominant: return "dominant";
        case DataKind::band_intensity: return "intensity";
        case DataKind::snp: return "snp";
        case DataKind::pool: return "pool";
    }
    return "?";
}

struct StateOptions {
    DataKind kind = DataKind::dominant;
    int I = 4;
    int J = 3;
    unsigned seed = 1;
    bool no_data = false;  // zero gene copies, no individual scored, every value missing
    int discarded = -1;    // index of one discarded locus, or -1
};

// Value marking the locus_likelihood entry of a discarded locus, which no
// recomputation may overwrite.
constexpr double untouched_mark = -12345.25;

// Builds the current-state terms of a state made or changed by hand, and
// sets log_likelihood from them (and locus_likelihood, band intensities).
// A state built by hand sets its frequencies as floats: under -logit_freq
// they are taken as the logits first.
inline void rebuild_terms(ChainState& s) {
    if (s.logit_freq) hold_frequencies_as_logits(s);
    if (!setup_current_terms(s)) std::abort();
    s.log_likelihood = allelecount_loglikelihood(s);
}

// Turns -logit_freq on in a state whose terms are built (its cells gain the
// logit entry): the frequencies become logits and the terms are built
// again. A state already under the option is left alone.
inline void use_logit_frequencies(ChainState& s) {
    if (s.logit_freq) return;
    s.logit_freq = true;
    rebuild_terms(s);
}

inline ChainState make_state(const StateOptions& o) {
    std::mt19937 gen(o.seed);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    std::normal_distribution<double> norm(0.0, 1.0);
    const auto uniform_int = [&](int lo, int hi) {  // inclusive
        return std::uniform_int_distribution<int>(lo, hi)(gen);
    };

    ChainState s;
    const int I = o.I;
    const int J = o.J;
    s.I = I;
    s.J = J;
    s.kind = o.kind;

    s.discarded_loci.assign(I, 0);
    if (o.discarded >= 0) s.discarded_loci[o.discarded] = 1;
    s.alpha.resize(I);
    for (double& a : s.alpha) a = 0.5 * norm(gen);
    s.alpha_included.assign(I, 0);
    s.freq_ancestral.resize(I);
    for (double& q : s.freq_ancestral) q = 0.1 + 0.8 * unif(gen);
    s.mu.assign(I, 0.2);
    s.delta.assign(I, 0.2);
    s.sigma1.assign(I, 0.05);
    s.sigma2.assign(I, 0.05);
    s.locus_likelihood.assign(I, 0.0);
    s.max_intenstiy.assign(I, 1.0);
    s.var_prop_alpha.assign(I, 1.0);
    s.e_ancestral.assign(I, 0.2);
    s.e_mu.assign(I, 0.01);
    s.e_delta.assign(I, 0.01);
    s.var_prop_sigma1.assign(I, 0.3);
    s.var_prop_sigma2.assign(I, 0.3);
    s.acc_alpha.assign(I, 0.0);
    s.acc_freq_ancestral.assign(I, 0.0);
    s.acc_mu.assign(I, 0.0);
    s.acc_delta.assign(I, 0.0);
    s.acc_sigma1.assign(I, 0.0);
    s.acc_sigma2.assign(I, 0.0);
    s.mean_alpha.assign(I, 0.0);
    s.var_alpha.assign(I, 1.0);
    s.post_alpha.assign(I, 0.0);
    s.nb_alpha.assign(I, 0);
    s.cur_fst.assign(I, 0.0);
    s.post_fst.assign(I, 0.0);

    s.beta.resize(J);
    for (double& b : s.beta) b = -2.197224577336219 + 0.3 * norm(gen);
    s.f.assign(J, 0.3);
    s.var_prop_beta.assign(J, 0.7);
    s.e_f.assign(J, 0.05);
    s.acc_beta.assign(J, 0.0);
    s.acc_f.assign(J, 0.0);
    s.e_freq.assign(I, std::vector<double>(J, 0.2));
    s.acc_freq.assign(I, std::vector<double>(J, 0.0));

    if (kind_traits(o.kind).allele_counts) {
        s.freq_locus.resize(I);
        for (int i = 0; i < I; ++i) {
            const int K = o.kind == DataKind::pool ? 2 : 2 + i % 3;
            freq_data& fl = s.freq_locus[i];
            fl.nb_alleles = K;
            fl.allele.resize(K);
            double total = 0.0;
            for (double& q : fl.allele) total += (q = 0.2 + unif(gen));
            for (double& q : fl.allele) q /= total;
        }
    }

    s.pop.resize(J);
    for (int j = 0; j < J; ++j) {
        s.pop[j].locus.resize(I);
        for (int i = 0; i < I; ++i) {
            locus_data& r = s.pop[j].locus[i];
            r.freq = static_cast<float>(0.05 + 0.9 * unif(gen));
            switch (o.kind) {
                case DataKind::codominant: {
                    r.nb_alleles = s.freq_locus[i].nb_alleles;
                    r.data_allele_count.resize(r.nb_alleles);
                    r.nb_genes = 0;
                    for (int& c : r.data_allele_count) {
                        c = o.no_data ? 0 : uniform_int(0, 8);
                        r.nb_genes += c;
                    }
                    break;
                }
                case DataKind::pool: {
                    // Pools of 3 + j individuals, counts anywhere the reads allow.
                    if (s.pool_size.empty()) s.pool_size.resize(J);
                    s.pool_size[j] = 3 + j;
                    const int N = 2 * s.pool_size[j];
                    r.nb_alleles = 2;
                    r.depth = o.no_data ? 0 : uniform_int(0, 30);
                    r.reads = uniform_int(0, r.depth);
                    r.nb_genes = r.depth == 0 ? 0 : N;
                    const int y = r.depth == 0 ? 0 : uniform_int(r.reads > 0 ? 1 : 0, r.reads < r.depth ? N - 1 : N);
                    r.data_allele_count = {y, r.nb_genes - y};
                    break;
                }
                case DataKind::dominant:
                    r.nb_ind = o.no_data ? 0 : uniform_int(5, 20);
                    r.nb_band = o.no_data ? 0 : uniform_int(0, r.nb_ind);
                    break;
                case DataKind::band_intensity:
                case DataKind::snp: {
                    r.nb_ind = 3 + j;  // the same in every locus record of a population
                    r.intensity.resize(r.nb_ind);
                    for (float& x : r.intensity) {
                        const double u = unif(gen);
                        if (o.no_data || u < 0.15) {
                            x = -1.0f;  // missing
                        } else if (o.kind == DataKind::snp) {
                            x = static_cast<float>(uniform_int(0, 2));
                        } else {
                            x = u < 0.35 ? 0.05f : static_cast<float>(unif(gen));
                        }
                    }
                    break;
                }
            }
        }
    }

    if (o.discarded >= 0) s.locus_likelihood[o.discarded] = untouched_mark;
    rebuild_terms(s);
    return s;
}

// The full log-likelihood computed afresh from the parameters.
inline double fresh_loglikelihood(const ChainState& s) { return reference_loglikelihood(s); }

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every parameter, counter and running total of the state as named numbers,
// in a fixed order; the data themselves are not listed (no update changes them), but the pools'
// counts, which the chain draws, are.
inline std::vector<std::pair<std::string, double>> state_values(const ChainState& s) {
    std::vector<std::pair<std::string, double>> v;
    const auto add_all = [&](const char* name, const std::vector<double>& xs) {
        for (size_t k = 0; k < xs.size(); ++k) v.emplace_back(std::string(name) + "[" + std::to_string(k) + "]", xs[k]);
    };
    v.emplace_back("log_likelihood", s.log_likelihood);
    add_all("alpha", s.alpha);
    for (size_t i = 0; i < s.alpha_included.size(); ++i)
        v.emplace_back("alpha_included[" + std::to_string(i) + "]", s.alpha_included[i]);
    add_all("beta", s.beta);
    add_all("freq_ancestral", s.freq_ancestral);
    add_all("f", s.f);
    add_all("mu", s.mu);
    add_all("delta", s.delta);
    add_all("sigma1", s.sigma1);
    add_all("sigma2", s.sigma2);
    add_all("locus_likelihood", s.locus_likelihood);
    add_all("acc_alpha", s.acc_alpha);
    add_all("acc_beta", s.acc_beta);
    add_all("acc_freq_ancestral", s.acc_freq_ancestral);
    add_all("acc_f", s.acc_f);
    for (int j = 0; j < static_cast<int>(s.pop.size()); ++j)
        for (int i = 0; i < static_cast<int>(s.pop[j].locus.size()); ++i) {
            const std::string at = "[" + std::to_string(j) + "].locus[" + std::to_string(i) + "]";
            v.emplace_back("pop" + at + ".freq", s.pop[j].locus[i].freq);
            v.emplace_back("acc_freq" + at, s.acc_freq[i][j]);
        }
    for (size_t i = 0; i < s.freq_locus.size(); ++i)
        add_all(("freq_locus[" + std::to_string(i) + "].allele").c_str(), s.freq_locus[i].allele);
    if (s.kind == DataKind::pool)
        for (int j = 0; j < static_cast<int>(s.pop.size()); ++j)
            for (int i = 0; i < static_cast<int>(s.pop[j].locus.size()); ++i)
                v.emplace_back("pop[" + std::to_string(j) + "].locus[" + std::to_string(i) + "] pool count",
                               s.pop[j].locus[i].data_allele_count[0]);
    return v;
}

// Empty when the two states agree bit for bit in every listed value,
// otherwise the first member that differs with both values.
inline std::string state_difference(const ChainState& a, const ChainState& b) {
    const auto va = state_values(a);
    const auto vb = state_values(b);
    if (va.size() != vb.size()) return "different shapes";
    for (size_t k = 0; k < va.size(); ++k) {
        if (!same_bits(va[k].second, vb[k].second)) {
            std::ostringstream out;
            out.precision(17);
            out << va[k].first << ": " << va[k].second << " vs " << vb[k].second;
            return out.str();
        }
    }
    return "";
}

// The values of state_values that belong to locus i (for discarded-locus checks).
inline std::vector<double> locus_values(const ChainState& s, int i) {
    std::vector<double> v = {s.alpha[i], static_cast<double>(s.alpha_included[i]), s.freq_ancestral[i],
                             s.acc_alpha[i], s.acc_freq_ancestral[i], s.locus_likelihood[i],
                             s.mu[i], s.delta[i], s.sigma1[i], s.sigma2[i]};
    for (int j = 0; j < s.J; ++j) {
        v.push_back(s.pop[j].locus[i].freq);
        v.push_back(s.acc_freq[i][j]);
    }
    if (!s.freq_locus.empty())
        for (double q : s.freq_locus[i].allele) v.push_back(q);
    return v;
}

}  // namespace tarnwick::test_states
