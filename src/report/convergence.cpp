/*
 * Summarises one column of chain samples and puts the result into words. summarise_column drives
 * the work: the effective sample size and the Geweke score both rest on long_run_variance, and a
 * NaN from it passes through them wherever no estimate exists. convergence_warnings and
 * convergence_status do no statistics of their own; they read the flags of a finished summary, so
 * summarise_column has to run first. Nothing is kept between calls.
 */
#include "report/convergence.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "report/report_fields.hpp"

namespace tarnwick {

namespace {

// NaN compares false with every number, so code that receives it has to ask std::isnan before it
// compares against a limit.
constexpr double not_defined = std::numeric_limits<double>::quiet_NaN();

// The sum runs in long double to limit rounding over long chains. With n = 0 this is zero divided
// by zero, so callers need at least one sample.
double mean_of(const double* x, std::size_t n) {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<long double>(x[i]);
    return static_cast<double>(sum / static_cast<long double>(n));
}

// g(t) of the series less its mean, in the biased form (divisor n) that
// keeps the sequence of autocovariances positive definite.
double autocovariance(const std::vector<double>& d, std::size_t t) {
    const std::size_t n = d.size();
    double sum = 0.0;
    for (std::size_t i = 0; i + t < n; ++i) sum += d[i] * d[i + t];
    return sum / static_cast<double>(n);
}

}  // namespace

double long_run_variance(const double* x, std::size_t n) {
    if (n < 2) return not_defined;
    const double m = mean_of(x, n);
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = x[i] - m;
    const double g0 = autocovariance(d, 0);
    // Written as a negation so that a NaN g0 leaves here too, along with the zero of a column
    // without spread.
    if (!(g0 > 0.0)) return not_defined;
    // Initial positive sequence: the pair sums of a reversible chain's
    // autocovariances are positive, decreasing and convex; the first one
    // that is not positive marks where noise takes over, and it and all
    // later lags are left out.
    double pair_sum = 0.0;
    // The bound keeps lag 2k + 1 inside the series: with n = 5 the pairs are lags (0, 1) and (2,
    // 3), and lag 4 is not used. Each lag costs a pass over the data, so the early break also
    // saves time.
    for (std::size_t k = 0; 2 * k + 1 < n; ++k) {
        const double pair = (k == 0 ? g0 : autocovariance(d, 2 * k)) + autocovariance(d, 2 * k + 1);
        if (!(pair > 0.0)) break;
        pair_sum += pair;
    }
    // Lags count twice, once for each direction, but lag 0 only once, hence the subtraction. With
    // g = 1, 0.5, 0.2, -0.3 the second pair is negative, so pair_sum is 1.5 and sigma2 is -1 + 3 =
    // 2, the same as g(0) + 2 g(1).
    const double sigma2 = -g0 + 2.0 * pair_sum;
    return sigma2 > 0.0 ? sigma2 : not_defined;
}

double effective_sample_size(const std::vector<double>& x) {
    const std::size_t n = x.size();
    const double sigma2 = long_run_variance(x.data(), n);
    if (std::isnan(sigma2)) return not_defined;
    const double m = mean_of(x.data(), n);
    double ss = 0.0;
    for (double v : x) ss += (v - m) * (v - m);
    const double g0 = ss / static_cast<double>(n);
    // With n = 1000, g0 = 1 and sigma2 = 2 this gives 500. Negative autocorrelation makes sigma2
    // smaller than g0, and the result can then exceed n.
    return static_cast<double>(n) * g0 / sigma2;
}

double geweke_z(const std::vector<double>& x) {
    const std::size_t n = x.size();
    const std::size_t n_first = n / 10;
    const std::size_t n_last = n / 2;
    // Fewer than 20 samples end here, since 19 / 10 is 1 in integer division.
    if (n_first < 2) return not_defined;
    const double* first = x.data();
    // With n = 25 the first segment is samples 0 and 1 and the last is samples 13 to 24. The two
    // never overlap, and what lies between them is ignored.
    const double* last = x.data() + (n - n_last);
    const double v_first = long_run_variance(first, n_first);
    const double v_last = long_run_variance(last, n_last);
    if (std::isnan(v_first) || std::isnan(v_last)) return not_defined;
    const double se = std::sqrt(v_first / static_cast<double>(n_first) + v_last / static_cast<double>(n_last));
    return (mean_of(first, n_first) - mean_of(last, n_last)) / se;
}

double sorted_quantile(const std::vector<double>& sorted, double p) {
    const std::size_t n = sorted.size();
    if (n == 0) return not_defined;
    // For n = 5 and p = 0.975, h is 3.9: the result lies nine tenths of the way from sorted[3] to
    // sorted[4]. p has to lie in [0, 1].
    const double h = static_cast<double>(n - 1) * p;
    const std::size_t lo = static_cast<std::size_t>(std::floor(h));
    // At p = 1, or with a single value, there is no next element to interpolate towards.
    if (lo + 1 >= n) return sorted[n - 1];
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[lo + 1] - sorted[lo]);
}

ColumnSummary summarise_column(const std::string& name, const std::vector<double>& x) {
    ColumnSummary s;
    s.name = name;
    s.n = x.size();
    s.mean = mean_of(x.data(), s.n);
    if (s.n >= 2) {
        long double ss = 0.0L;
        for (double v : x) {
            const long double d = static_cast<long double>(v) - static_cast<long double>(s.mean);
            ss += d * d;
        }
        s.sd = static_cast<double>(std::sqrt(ss / static_cast<long double>(s.n - 1)));
    } else {
        s.sd = not_defined;
    }
    std::vector<double> sorted(x);
    std::sort(sorted.begin(), sorted.end());
    s.lower = sorted_quantile(sorted, 0.025);
    s.upper = sorted_quantile(sorted, 0.975);
    // After sorting, equal ends mean that all values are equal. front() and back() need a
    // non-empty column.
    s.constant = sorted.front() == sorted.back();
    s.ess = effective_sample_size(x);
    s.geweke = geweke_z(x);
    // A constant column has no effective sample size, and the NaN would raise this flag as well;
    // the exception leaves it reported once, as constant. A single sample is not excused and
    // counts as low.
    s.low_ess = !(s.constant && s.n > 1) && (std::isnan(s.ess) || s.ess < min_ess);
    // An undefined score does not count as drift, so a short chain is caught by low_ess instead.
    s.drifts = !std::isnan(s.geweke) && std::fabs(s.geweke) > max_geweke;
    return s;
}

std::vector<std::string> convergence_warnings(const ColumnSummary& s) {
    std::vector<std::string> lines;
    if (s.constant && s.n > 1) {
        lines.push_back("warning: " + s.name + " has the same value in all " + std::to_string(s.n) +
                        " kept samples: the chain did not move; check the acceptance rates in the run's _AccRte.txt "
                        "file and try longer pilot runs (-nbp, -pilot)");
    }
    if (s.low_ess) {
        const std::string ess = std::isnan(s.ess) ? std::string("undefined") : format_number(s.ess, 3);
        lines.push_back("warning: " + s.name + ": effective sample size " + ess + " is below " +
                        format_number(min_ess, 6) + ": thin more (-thin) or keep more samples (-n)");
    }
    if (s.drifts) {
        lines.push_back("warning: " + s.name + ": Geweke z = " + format_number(s.geweke, 3) +
                        ": the first 10 % and the last 50 % of the kept samples disagree; the chain had not "
                        "settled: try a longer burn-in (-burn)");
    }
    return lines;
}

std::string convergence_status(const ColumnSummary& s) {
    std::string status;
    auto add = [&status](const char* word) {
        if (!status.empty()) status += ',';
        status += word;
    };
    if (s.constant && s.n > 1) add("constant");
    if (s.low_ess) add("low_ess");
    if (s.drifts) add("geweke");
    return status.empty() ? "ok" : status;
}

}  // namespace tarnwick
