// Dirichlet vectors as normalised gamma variates.
#include "random/dirichlet.hpp"

#include <cmath>

#include "random/beta.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

float DumRan;

// rstgam needs a shape above 1: a shape below 1 is drawn as
// Gamma(1 + alpha) U^(1 / alpha), and shape 1 as an exponential. The
// uniform passes through the float DumRan, so it enters pow and log
// rounded to single precision.
void dirichlet_dev(double* x, const double* alpha, int K) {
    double sum = 0.0;
    for (int k = 0; k < K; ++k) {
        if (alpha[k] > 1.0) {
            x[k] = rstgam(alpha[k]);
        } else if (alpha[k] < 1.0) {
            DumRan = static_cast<float>(randgen.randDblExc());
            x[k] = rstgam(1.0 + alpha[k]) * std::pow(static_cast<double>(DumRan), 1.0 / alpha[k]);
        } else {
            DumRan = static_cast<float>(randgen.randDblExc());
            x[k] = -std::log(static_cast<double>(DumRan));
        }
        sum += x[k];
    }
    for (int k = 0; k < K; ++k) x[k] /= sum;
}

}  // namespace tarnwick
