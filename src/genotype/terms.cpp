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

}  // namespace tarnwick
