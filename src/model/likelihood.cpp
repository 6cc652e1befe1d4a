#include "model/likelihood.hpp"

#include <array>
#include <cmath>
#include <iostream>

#include "model/terms.hpp"
#include "model/intensity_likelihood.hpp"
#include "model/intensity_values.hpp"

namespace tarnwick {

// Lanczos approximation of ln Gamma(x) with six coefficients, evaluated in
// this exact order of operations (results are compared bit for bit).
// The leading constant is one unit in the last place above the double
// nearest to sqrt(2 pi); log_prior_alpha uses that nearest double.
double gammaln(double x) {
    static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                  24.01409824083091,     -1.231739572450155,
                                  0.001208650973866179,  -5.395239384953e-6};
    double tmp = x + 5.5;
    tmp = tmp - (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    double y = x;
    for (int k = 0; k < 6; ++k) {
        y = y + 1.0;
        ser = ser + cof[k] / y;
    }
    return std::log(2.5066282746310007 * ser / x) - tmp;
}

// ln n!. Values 2..100 are computed once, on the first call, and kept for
// the whole process (the moves call this side by side, so the table is
// filled before any of them can read it); larger n go to gammaln every time.
double factln(int n) {
    static const std::array<double, 101> cache = [] {
        std::array<double, 101> c{};
        for (int k = 2; k <= 100; ++k) c[k] = gammaln(k + 1.0);
        return c;
    }();
    if (n < 0) std::cerr << "Negative factorial in routine factln";
    if (n <= 1) return 0.0;
    if (n > 100) return gammaln(n + 1.0);
    return cache[n];
}

namespace {

// Normal density with mean m and standard deviation sd at x.
double normal_density(double x, double m, double sd) {
    const double z = x - m;
    return std::exp(-(z * z) / (2.0 * sd * sd)) / (sd * 2.5066282746310002);
}

}  // namespace

double log_prior_alpha(const ChainState& s, double x) {
    return std::log(0.5 * normal_density(x, s.m1_prior_alpha, s.sd_prior_alpha)
                    + 0.5 * normal_density(x, s.m2_prior_alpha, s.sd_prior_alpha));
}

double band_probability(float g, double F) {
    const double gd = g;
    return gd * gd + 2.0 * gd * (1.0 - gd) * (1.0 - F) + F * gd * (1.0 - gd);
}

double log_binomial_coefficient(const locus_data& r) {
    const int n = r.nb_ind;
    const int k = r.nb_band;
    return factln(n) - factln(k) - factln(n - k);
}

double binomial_term(const locus_data& r, double log_coefficient, double log_P, double log_1mP) {
    const int n = r.nb_ind;
    const int k = r.nb_band;
    return log_coefficient + k * log_P + (n - k) * log_1mP;
}

double add_codominant_terms(double sum, const double* cell, int nb_alleles) {
    sum += factln(static_cast<int>(cell[CodominantCell::genes])) + cell[Cell::lg_theta] - cell[CodominantCell::lg_genes_theta];
    for (int k = 0; k < nb_alleles; ++k) {
        const double* a = cell + CodominantCell::allele(k);
        sum += a[CodominantCell::lg_qt_c] - factln(static_cast<int>(a[CodominantCell::count])) - a[CodominantCell::lg_qt];
    }
    return sum;
}

namespace {

// SNP codes: each individual's term looked up in the logarithms of the
// genotype probabilities that cell (i, j) keeps, added to sum in turn.
double add_snp_terms(const ChainState& s, int i, int j, double sum) {
    const double* kept = s.terms.cell(i, j);
    IntensityCell c;
    c.snp = true;
    for (int g = 0; g < 3; ++g) c.log_P[g] = kept[SnpCell::log_P + g];
    const locus_data& r = s.pop[j].locus[i];
    for (int k = 0; k < r.nb_ind; ++k) sum += snp_code_loglikelihood(c, r.intensity[k]);
    return sum;
}

// The dominant total from the binomial terms the cells hold.
double sum_of_binomial_terms(const ChainState& s, double start) {
    return add_binomial_terms(s, [&s](int i, int j) {
        return s.terms.cell(i, 0)[DominantCell::binomial + static_cast<std::size_t>(j) * static_cast<std::size_t>(s.terms.width[i])];
    }, start);
}

}  // namespace

double add_band_intensity_terms(const ChainState& s, double start, double* locus_totals) {
    double sum = start;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        double own = 0.0;
        for (int j = 0; j < s.J; ++j) {
            const double* kept = current_values(s, i, j);
            const int n = s.pop[j].locus[i].nb_ind;
            for (int k = 0; k < n; ++k) {
                own += kept[k];
                sum += kept[k];
            }
        }
        if (locus_totals != nullptr) locus_totals[i] = own;
    }
    return sum;
}

// The terms come from the current-state cells (the same doubles a
// computation from the parameters gives), added in the order of the full
// computation: locus by locus, population by population, individual by
// individual.
double allelecount_loglikelihood(ChainState& s, double start) {
    if (s.kind == DataKind::dominant) return sum_of_binomial_terms(s, start);
    // Band intensities keep every individual's contribution.
    if (kind_traits(s.kind).intensity_model) return add_band_intensity_terms(s, start, s.locus_likelihood.data());
    const KindTraits& kind = kind_traits(s.kind);
    double sum = start;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        if (kind.allele_counts) {
            for (int j = 0; j < s.J; ++j)
                sum = add_codominant_terms(sum, s.terms.cell(i, j), s.freq_locus[i].nb_alleles);
        } else {
            // SNP codes keep each cell's sum, whose terms are added here one
            // by one again from the cell's logarithms.
            for (int j = 0; j < s.J; ++j) sum = add_snp_terms(s, i, j, sum);
        }
    }
    return sum;
}

}  // namespace tarnwick
