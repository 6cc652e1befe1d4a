// Convergence checks of the chain from its trace: posterior mean, sd and
// 95 % interval of each column, its effective sample size and the Geweke
// z-score that compares the start of the chain with its end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

// The variance of the chain's mean times n (the spectral density at zero),
// by Geyer's initial positive sequence estimator: with the autocovariances
// g(t) = (1/n) sum_{i < n-t} (x[i] - m)(x[i+t] - m), the sums of adjacent
// pairs G(k) = g(2k) + g(2k+1) are added while they stay positive, and
// sigma^2 = -g(0) + 2 sum_k G(k). NaN when n < 2, when the values are all
// equal, or when the estimate is not positive.
double long_run_variance(const double* x, std::size_t n);

// n g(0) / sigma^2: the number of independent draws that would give the
// mean as precisely. NaN where long_run_variance is.
double effective_sample_size(const std::vector<double>& x);

// Geweke's z-score: the mean of the first 10 % of the samples minus the
// mean of the last 50 %, divided by the standard error of that difference,
// each segment's variance of the mean from long_run_variance. Near N(0, 1)
// for a chain that has reached its stationary law. NaN with fewer than 2
// samples in the first segment or when a segment's variance is undefined.
double geweke_z(const std::vector<double>& x);

// The p-quantile of sorted values by linear interpolation between order
// statistics: position (n - 1) p, counted from 0.
double sorted_quantile(const std::vector<double>& sorted, double p);

struct ColumnSummary {
    std::string name;
    std::size_t n = 0;
    double mean = 0.0;
    double sd = 0.0;     // with divisor n - 1; NaN when n < 2
    double lower = 0.0;  // 2.5 % quantile
    double upper = 0.0;  // 97.5 % quantile
    double ess = 0.0;
    double geweke = 0.0;
    bool constant = false;  // every sample has the same value
    bool low_ess = false;   // effective sample size below min_ess
    bool drifts = false;    // |Geweke z| above max_geweke
};

constexpr double min_ess = 100.0;
constexpr double max_geweke = 3.0;

// The summary of one trace column with at least one sample.
ColumnSummary summarise_column(const std::string& name, const std::vector<double>& x);

// One line per problem of the column, each saying what to try; none when
// the column looks converged.
std::vector<std::string> convergence_warnings(const ColumnSummary& s);

// "ok", or the problems separated by commas: "constant", "low_ess", "geweke".
std::string convergence_status(const ColumnSummary& s);

}  // namespace tarnwick
