/*
 * Turns posterior probabilities into q-values, marks the rows within the target and takes a
 * direction from the sign of alpha. call_outliers runs these steps and returns its calls in row
 * order; outlier_threshold pairs rows and calls by index, so it must get the same rows, unsorted
 * since.
 */
#include "report/qvalue.hpp"

#include <algorithm>
#include <numeric>

namespace tarnwick {

std::vector<double> bayesian_qvalues(const std::vector<double>& prob) {
    const std::size_t n = prob.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indexes rather than values, so that each q-value can be written back to its own place.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return prob[a] > prob[b]; });
    std::vector<double> q(n, 0.0);
    // Running sum of (1 - prob) down the sorted list, in extended
    // precision so that a long list of small terms loses nothing.
    long double false_sum = 0.0L;
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = start;
        // Takes in a whole group of equal values before dividing. For 0.99, 0.95, 0.95, 0.5 the
        // q-values are 0.01, then 0.11 / 3 = 0.0367 for both of the tied ones, then 0.61 / 4 =
        // 0.1525. A NaN is not equal to itself and would keep end from moving, so the input must
        // hold none.
        while (end < n && prob[order[end]] == prob[order[start]]) {
            false_sum += 1.0L - static_cast<long double>(prob[order[end]]);
            ++end;
        }
        const double value = static_cast<double>(false_sum / static_cast<long double>(end));
        for (std::size_t k = start; k < end; ++k) q[order[k]] = value;
        start = end;
    }
    return q;
}

bool within_fdr(double q, double target) { return q <= target * (1.0 + 1e-12); }

std::vector<LocusCall> call_outliers(const std::vector<LocusResult>& rows, double target) {
    std::vector<double> prob;
    prob.reserve(rows.size());
    for (const LocusResult& r : rows) prob.push_back(r.prob);
    const std::vector<double> q = bayesian_qvalues(prob);
    std::vector<LocusCall> calls(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        calls[i].q = q[i];
        calls[i].outlier = within_fdr(q[i], target);
        if (calls[i].outlier) {
            // An alpha of exactly 0 passes neither test and leaves the direction at none.
            if (rows[i].alpha > 0.0) calls[i].direction = Direction::diversifying;
            if (rows[i].alpha < 0.0) calls[i].direction = Direction::balancing;
        }
    }
    return calls;
}

const char* call_text(const LocusCall& call) {
    if (!call.outlier) return "-";
    switch (call.direction) {
    case Direction::diversifying:
        return "outlier diversifying";
    case Direction::balancing:
        return "outlier balancing";
    case Direction::none:
        break;
    }
    return "outlier";
}

bool outlier_threshold(const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                       double& log10_po) {
    bool any = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!calls[i].outlier) continue;
        // any also marks the first outlier, so the caller's initial log10_po is never compared;
        // without outliers it stays unchanged.
        if (!any || rows[i].log10_po < log10_po) log10_po = rows[i].log10_po;
        any = true;
    }
    return any;
}

}  // namespace tarnwick
