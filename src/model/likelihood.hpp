// Log-gamma, log-factorial, the prior of a locus effect and the full
// log-likelihood of the current chain state for every data kind.
#pragma once

#include "model/chain_state.hpp"

namespace tarnwick {

// ln Gamma(x) for x > 0: Lanczos approximation with six coefficients.
double gammaln(double x);

// ln n!, with values 2..100 cached after first use. A negative n writes
// "Negative factorial in routine factln" to the standard error and gives 0.
double factln(int n);

// ln of the prior density of a locus effect: an equal mixture of two normal
// densities with means m1_prior_alpha, m2_prior_alpha and sd sd_prior_alpha.
double log_prior_alpha(const ChainState& s, double x);

// Band probability of a dominant marker: P(g, F) = g^2 + 2g(1-g)(1-F) + Fg(1-g),
// with g widened from float and P computed in double.
double band_probability(float g, double F);

// Binomial log-likelihood of a dominant cell, ln C(nb_ind, nb_band) + nb_band
// ln P + (nb_ind - nb_band) ln(1 - P), from ln C (the first function, as
// ln n! - ln k! - ln (n - k)!) and the logarithms of the band probability P.
double log_binomial_coefficient(const locus_data& r);
double binomial_term(const locus_data& r, double log_coefficient, double log_P, double log_1mP);

// The Dirichlet-multinomial log-likelihood of the allele counts of one
// population at one locus, added to sum term by term, from a cell of the
// current-state terms, which holds every lnG and the counts.
double add_codominant_terms(double sum, const double* cell, int nb_alleles);

// Total log-likelihood of all loci that are not discarded, from the
// current-state terms (model/current_terms.hpp), which must be set up. For
// band intensities (not SNP codes) it also refreshes locus_likelihood.
double allelecount_loglikelihood(ChainState& s, double start = 0.0);

// Band intensities: every individual's kept contribution added to `start`,
// locus by locus, population by population, individual by individual, the
// discarded loci left out; with `locus_totals`, each locus's own sum from 0
// is stored at locus_totals[i] as well. Without them it changes nothing in
// the state: the trace's log-likelihood of the state as it stands, which
// leaves locus_likelihood lagging as the moves left it.
double add_band_intensity_terms(const ChainState& s, double start, double* locus_totals = nullptr);

// The dominant total of allelecount_loglikelihood from one term a cell,
// term(i, j): locus by locus, population by population, the discarded loci
// left out. allelecount_loglikelihood reads the terms from the cells; a
// sweep that has just copied them out side by side reads its copy.
template <class Term>
double add_binomial_terms(const ChainState& s, Term term, double start = 0.0) {
    double sum = start;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        for (int j = 0; j < s.J; ++j) sum += term(i, j);
    }
    return sum;
}

}  // namespace tarnwick
