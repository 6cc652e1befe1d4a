// Estimates from the output of a Markov chain, for the tests that check the
// distribution a chain samples, and the moments of a one-dimensional target
// density computed by quadrature.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tarnwick::chain_stats {

// A mean with its standard error.
struct Estimate {
    double mean;
    double se;
};

// Mean of a chain's values of g(x), with the standard error from batch
// means: the chains (independent of each other, each autocorrelated) are cut
// into `batches` batches of equal length, and the spread of the batch means
// gives the error of the overall mean.
inline Estimate batch_mean(const std::vector<std::vector<double>>& chains, const std::function<double(double)>& g,
                           int batches = 40) {
    std::vector<double> means;
    for (const std::vector<double>& x : chains) {
        const size_t len = x.size() / batches;
        for (int b = 0; b < batches; ++b) {
            double sum = 0.0;
            for (size_t k = b * len; k < (b + 1) * len; ++k) sum += g(x[k]);
            means.push_back(sum / len);
        }
    }
    double m = 0.0;
    for (double v : means) m += v;
    m /= means.size();
    double ss = 0.0;
    for (double v : means) ss += (v - m) * (v - m);
    const double n = static_cast<double>(means.size());
    return {m, std::sqrt(ss / (n - 1.0) / n)};
}

// Mean and variance of the density proportional to exp(log_density) on
// [lo, hi], by the trapezoid rule on n intervals.
struct Moments {
    double mean;
    double variance;
};

inline Moments moments(const std::function<double(double)>& log_density, double lo, double hi, int n = 40000) {
    std::vector<double> x(n + 1), l(n + 1);
    double top = -INFINITY;
    for (int k = 0; k <= n; ++k) {
        x[k] = lo + (hi - lo) * k / n;
        l[k] = log_density(x[k]);
        top = std::max(top, l[k]);
    }
    double z = 0.0, m1 = 0.0, m2 = 0.0;
    for (int k = 0; k <= n; ++k) {
        const double w = (k == 0 || k == n ? 0.5 : 1.0) * std::exp(l[k] - top);
        z += w;
        m1 += w * x[k];
        m2 += w * x[k] * x[k];
    }
    const double mean = m1 / z;
    return {mean, m2 / z - mean * mean};
}

// ln of the integral of exp(log_density) over [lo, hi], by the trapezoid rule.
inline double log_integral(const std::function<double(double)>& log_density, double lo, double hi, int n = 40000) {
    std::vector<double> l(n + 1);
    double top = -INFINITY;
    for (int k = 0; k <= n; ++k) top = std::max(top, l[k] = log_density(lo + (hi - lo) * k / n));
    double z = 0.0;
    for (int k = 0; k <= n; ++k) z += (k == 0 || k == n ? 0.5 : 1.0) * std::exp(l[k] - top);
    return top + std::log(z * (hi - lo) / n);
}

// ln of the Beta(a, b) density at p.
inline double log_beta_density(double p, double a, double b) {
    return std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + (a - 1.0) * std::log(p) + (b - 1.0) * std::log(1.0 - p);
}

}  // namespace tarnwick::chain_stats
