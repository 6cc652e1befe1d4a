// The plain computations the current-state terms stand in for, written from
// the model's formulas with nothing kept between calls: the reference every
// cached quantity is compared with, bit for bit, after every update of the
// bookkeeping tests.
#pragma once

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "model/chain_state.hpp"
#include "model/current_terms.hpp"
#include "model/intensity_likelihood.hpp"
#include "model/likelihood.hpp"
#include "model/terms.hpp"

namespace tarnwick::test_states {

// f(x) of the state's kernel `f` (lgamma or exp), one value alone.
inline double one_value(BatchFunction f, double x) {
    double y = 0.0;
    f(&x, &y, 1);
    return y;
}

// The contribution of value x of cell c, the log of a band intensity above
// the threshold taken by the state's kernels alone (they are element-wise,
// so it is the double of any batch): under the described ones
// intensity_loglikelihood's.
inline double value_loglikelihood(const ChainState& s, const IntensityCell& c, float x) {
    if (c.snp || !above_threshold(c, x)) return intensity_loglikelihood(c, x);
    const double total = band_intensity_total(c, x);
    double l = 0.0;
    s.kernels->log(&total, &l, 1);
    return l;
}

// The full log-likelihood of the loci that are not discarded, from the
// parameters: locus by locus, population by population, individual by
// individual, in the order of allelecount_loglikelihood. The codominant
// terms take ln Gamma and theta from the state's kernels, value by value;
// the band and genotype probabilities' logs come from them too.
inline double reference_loglikelihood(const ChainState& s) {
    const auto lg = [&s](double x) { return one_value(s.kernels->lgamma, x); };
    double sum = 0.0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        for (int j = 0; j < s.J; ++j) {
            const locus_data& r = s.pop[j].locus[i];
            if (s.kind == DataKind::dominant) {
                const BandTerms P = band_terms_of(s, r, s.f[j]);
                sum += binomial_term(r, log_binomial_coefficient(r), P.log_P, P.log_1mP);
            } else if (kind_traits(s.kind).allele_counts) {
                const double theta = one_value(s.kernels->exp, -(s.alpha[i] + s.beta[j]));
                const int N = r.nb_genes;
                sum += factln(N) + lg(theta) - lg(N + theta);
                for (int k = 0; k < r.nb_alleles; ++k) {
                    const int c = r.data_allele_count[k];
                    const double qt = s.freq_locus[i].allele[k] * theta;
                    sum += lg(qt + c) - factln(c) - lg(qt);
                }
            } else {
                const IntensityCell c = intensity_cell(s, i, j);
                for (int k = 0; k < r.nb_ind; ++k) sum += value_loglikelihood(s, c, r.intensity[k]);
            }
        }
    }
    return sum;
}

// The sum of the contributions of locus i (band intensities), from the
// parameters, in the order of the full log-likelihood.
inline double reference_locus_loglikelihood(const ChainState& s, int i) {
    double sum = 0.0;
    for (int j = 0; j < s.J; ++j) {
        const locus_data& r = s.pop[j].locus[i];
        const IntensityCell c = intensity_cell(s, i, j);
        for (int k = 0; k < r.nb_ind; ++k) sum += value_loglikelihood(s, c, r.intensity[k]);
    }
    return sum;
}

// Empty when every cell and kept value of the loci that are not discarded
// is, bit for bit, what building the terms afresh from the parameters gives;
// otherwise where they first differ.
inline std::string cache_difference(const ChainState& s) {
    ChainState fresh = s;
    if (!setup_current_terms(fresh)) return "the state's shape does not fit the cells";
    const CurrentTerms& a = s.terms;
    const CurrentTerms& b = fresh.terms;
    if (a.row != b.row || a.width != b.width || a.first_value != b.first_value) return "the layouts differ";
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        for (int j = 0; j < s.J; ++j) {
            const double* x = a.cell(i, j);
            const double* y = b.cell(i, j);
            for (int k = 0; k < a.width[i]; ++k)
                if (std::memcmp(x + k, y + k, sizeof(double)) != 0) {
                    std::ostringstream out;
                    out.precision(17);
                    out << "cell (" << i << ", " << j << ") entry " << k << ": kept " << x[k] << ", fresh " << y[k];
                    return out.str();
                }
            if (a.first_value.empty()) continue;
            const std::size_t c = static_cast<std::size_t>(i) * s.J + j;
            for (std::size_t k = a.first_value[c]; k < a.first_value[c + 1]; ++k)
                if (std::memcmp(&a.values[k], &b.values[k], sizeof(double)) != 0) {
                    std::ostringstream out;
                    out.precision(17);
                    out << "value " << k - a.first_value[c] << " of cell (" << i << ", " << j
                        << "): kept " << a.values[k] << ", fresh " << b.values[k];
                    return out.str();
                }
        }
    }
    return "";
}

}  // namespace tarnwick::test_states
