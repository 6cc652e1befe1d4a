// Small hand-built chain states of the matrix kinds, and naive sums of the
// intensity likelihood written out from its definition, for the tests of
// the intensity model.
#pragma once

#include <cstdlib>

#include <cstdint>
#include <vector>

#include "model/chain_state.hpp"
#include "model/current_terms.hpp"
#include "model/likelihood.hpp"
#include "model/intensity_likelihood.hpp"
#include "model/reference_terms.hpp"

namespace tarnwick {
namespace testing_intensity {

// Builds the current-state terms of a state made or changed by hand, and
// sets log_likelihood (and locus_likelihood) from them.
inline void rebuild_terms(ChainState& s) {
    if (!setup_current_terms(s)) std::abort();
    s.log_likelihood = allelecount_loglikelihood(s);
}



// A private generator for building data, so that building a state never
// moves randgen.
class DataGen {
public:
    explicit DataGen(uint64_t seed) : x_(seed * 2654435761u + 1) {}
    double unif() {  // [0, 1)
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return static_cast<double>(x_ >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t x_;
};

// A chain state of the matrix kind with I loci and J populations, every
// array allocated, the default proposal scales, parameters near their
// initial values, and a mix of missing, absent and present values (SNP:
// codes 0, 1, 2 and missing). Population j has nb_ind + j individuals.
// log_likelihood and locus_likelihood come from a full recomputation.
inline ChainState make_state(int I, int J, int nb_ind, bool snp, uint64_t seed) {
    DataGen gen(seed);
    ChainState s;
    s.kind = snp ? DataKind::snp : DataKind::band_intensity;
    s.abscence_pc = 0.1f;
    s.I = I;
    s.J = J;
    const std::vector<double> per_locus(I, 0.0);
    const std::vector<double> per_pop(J, 0.0);
    s.pop.assign(J, pop_data{std::vector<locus_data>(I)});
    for (int j = 0; j < J; ++j) {
        for (int i = 0; i < I; ++i) {
            locus_data& r = s.pop[j].locus[i];
            r.nb_ind = nb_ind + j;
            r.freq = static_cast<float>(0.05 + 0.9 * gen.unif());
            for (int k = 0; k < r.nb_ind; ++k) {
                const double u = gen.unif();
                float v;
                if (u < 0.1) v = -1.0f;                                     // missing
                else if (snp) v = static_cast<float>(static_cast<int>(3.0 * gen.unif()));
                else if (u < 0.35) v = static_cast<float>(0.1 * gen.unif());  // absent
                else v = static_cast<float>(0.15 + 0.85 * gen.unif());        // present
                r.intensity.push_back(v);
            }
        }
    }
    s.discarded_loci.assign(I, 0);
    s.max_intenstiy.assign(I, 1.0);
    s.alpha = per_locus;
    s.alpha_included.assign(I, 0);
    s.beta.assign(J, -2.197224577336219);
    s.freq_ancestral.resize(I);
    for (int i = 0; i < I; ++i) s.freq_ancestral[i] = 0.2 + 0.6 * gen.unif();
    s.f.resize(J);
    for (int j = 0; j < J; ++j) s.f[j] = 0.05 + 0.3 * gen.unif();
    s.mu.assign(I, 0.3);
    s.delta.assign(I, 0.3);
    s.sigma1.assign(I, 0.05);
    s.sigma2.assign(I, 0.05);
    s.locus_likelihood = per_locus;
    s.e_freq.assign(I, std::vector<double>(J, 0.2));
    s.acc_freq.assign(I, per_pop);
    s.e_f.assign(J, 0.05);
    s.acc_f = per_pop;
    s.e_mu.assign(I, 0.01);
    s.e_delta.assign(I, 0.01);
    s.var_prop_sigma1.assign(I, 0.3);
    s.var_prop_sigma2.assign(I, 0.3);
    s.acc_mu = per_locus;
    s.acc_delta = per_locus;
    s.acc_sigma1 = per_locus;
    s.acc_sigma2 = per_locus;
    rebuild_terms(s);
    return s;
}

// Sum over the individuals of locus i in population j, added to `sum` in
// individual order.
inline void add_cell(const ChainState& s, int i, int j, double& sum) {
    const locus_data& r = s.pop[j].locus[i];
    const IntensityCell c = intensity_cell(s, i, j);
    for (int k = 0; k < r.nb_ind; ++k) sum += test_states::value_loglikelihood(s, c, r.intensity[k]);
}

inline double cell_sum(const ChainState& s, int i, int j) {
    double sum = 0.0;
    add_cell(s, i, j, sum);
    return sum;
}

inline double fresh_total(const ChainState& s) {
    double sum = 0.0;
    for (int i = 0; i < s.I; ++i)
        if (!s.discarded_loci[i])
            for (int j = 0; j < s.J; ++j) add_cell(s, i, j, sum);
    return sum;
}

// Population j over the loci not discarded, in locus order.
inline double population_sum(const ChainState& s, int j) {
    double sum = 0.0;
    for (int i = 0; i < s.I; ++i)
        if (!s.discarded_loci[i]) add_cell(s, i, j, sum);
    return sum;
}

// Locus i over all populations, in population order.
inline double locus_sum(const ChainState& s, int i) {
    double sum = 0.0;
    for (int j = 0; j < s.J; ++j) add_cell(s, i, j, sum);
    return sum;
}

}  // namespace testing_intensity
}  // namespace tarnwick
