// Goodness of fit of a variate generator: fixed-seed draws binned at the 19
// quantiles of the target law (20 bins of equal probability, quantiles.hpp),
// with Pearson's statistic and the sample moments.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace chi_square {

constexpr int nb_bins = 20;
constexpr int nb_draws = 10000;

struct Summary {
    double statistic;
    double mean;
    double variance;
    std::string counts;  // the bin counts, for the failure message
};

inline Summary summarise(const std::vector<double>& x, const double (&edges)[nb_bins - 1]) {
    int counts[nb_bins] = {};
    double sum = 0.0;
    for (double v : x) {
        ++counts[std::upper_bound(std::begin(edges), std::end(edges), v) - std::begin(edges)];
        sum += v;
    }
    const double n = static_cast<double>(x.size());
    const double expected = n / nb_bins;
    Summary s{0.0, sum / n, 0.0, ""};
    for (int c : counts) {
        s.statistic += (c - expected) * (c - expected) / expected;
        s.counts += std::to_string(c) + " ";
    }
    for (double v : x) s.variance += (v - s.mean) * (v - s.mean);
    s.variance /= n - 1.0;
    return s;
}

}  // namespace chi_square
