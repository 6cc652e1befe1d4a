#include "genotype/terms.hpp"

#include <cmath>

#include "genotype/likelihood.hpp"

namespace tarnwick {

double beta_density_change(double theta1, double theta0, double pa, float p) {
    const double pd = p;
    const double dtheta = theta1 - theta0;
    return gammaln(theta1) - gammaln(theta0) - gammaln(pa * theta1) + gammaln(pa * theta0)
         - gammaln((1.0 - pa) * theta1) + gammaln((1.0 - pa) * theta0)
         + pa * dtheta * std::log(pd) + (1.0 - pa) * dtheta * std::log(1.0 - pd);
}

double codominant_partial_loglik(const locus_data& r, const freq_data& q, double theta) {
    double sum = gammaln(theta) - gammaln(r.nb_genes + theta);
    for (int k = 0; k < r.nb_alleles; ++k) {
        const double qt = q.allele[k] * theta;
        sum += gammaln(qt + r.data_allele_count[k]) - gammaln(qt);
    }
    return sum;
}

double add_locus_beta_density_changes(const ChainState& s, int i, double a1, double a0,
                                      double start) {
    double R = start;
    for (int j = 0; j < s.J; ++j) {
        R = R + beta_density_change(theta_of(a1, s.beta[j]), theta_of(a0, s.beta[j]),
                                    s.freq_ancestral[i], s.pop[j].locus[i].freq);
    }
    return R;
}

double locus_partial_loglik(const ChainState& s, int i, double a) {
    double L = 0.0;
    for (int j = 0; j < s.J; ++j) {
        L += codominant_partial_loglik(s.pop[j].locus[i], s.freq_locus[i], theta_of(a, s.beta[j]));
    }
    return L;
}

double add_population_beta_density_changes(const ChainState& s, int j, double b1, double b0,
                                           double start) {
    double R = start;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        R = R + beta_density_change(theta_of(s.alpha[i], b1), theta_of(s.alpha[i], b0),
                                    s.freq_ancestral[i], s.pop[j].locus[i].freq);
    }
    return R;
}

double population_partial_loglik(const ChainState& s, int j, double b) {
    double L = 0.0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        L += codominant_partial_loglik(s.pop[j].locus[i], s.freq_locus[i], theta_of(s.alpha[i], b));
    }
    return L;
}

}  // namespace tarnwick
