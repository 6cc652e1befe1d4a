/*
 * Computes R-hat and effective sample sizes for one quantity drawn by several chains.
 * diagnose_chains is the entry that combines the rest: it splits, folds, ranks or thresholds the
 * draws, then hands the transformed chains to basic_rhat and basic_ess. The transformations return
 * new chains and leave their input alone, so they can be nested in different orders, and that
 * order matters. Nothing checks that the chains are equally long; the two basic functions take the
 * length of the first for all. An undefined result is NaN and is passed on to the caller.
 */
#include "report/chains.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "report/convergence.hpp"

namespace tarnwick {

namespace {

// The answer wherever a diagnostic has no meaning: too few chains or draws, or no variation.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Puts the draws chain after chain. rank_normalise relies on this order to hand each score back to
// its draw.
std::vector<double> pooled(const Chains& chains) {
    std::vector<double> all;
    for (const std::vector<double>& c : chains) all.insert(all.end(), c.begin(), c.end());
    return all;
}

// An empty vector gives 0 / 0, a NaN, so callers that need a number check the length first.
double mean_of(const std::vector<double>& x) {
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

// The autocovariances of one chain at lags 0 .. n - 1, with divisor n.
std::vector<double> autocovariance(const std::vector<double>& x) {
    // The direct double loop costs time quadratic in the chain length. The divisor stays n at
    // every lag, though lag t has only n - t products: for 1, 2, 3 the results are 2/3, 0 and
    // -1/3.
    const std::size_t n = x.size();
    const double m = mean_of(x);
    std::vector<double> acov(n, 0.0);
    for (std::size_t t = 0; t < n; ++t) {
        double sum = 0.0;
        for (std::size_t i = 0; i + t < n; ++i) sum += (x[i] - m) * (x[i + t] - m);
        acov[t] = sum / static_cast<double>(n);
    }
    return acov;
}

// Turns a quantile into a mean: the average of the 0/1 draws is the share at or below q, so the
// ESS of the indicator tells how well that share is known.
Chains indicator(const Chains& chains, double q) {
    Chains out = chains;
    for (std::vector<double>& c : out)
        for (double& v : c) v = v <= q ? 1.0 : 0.0;
    return out;
}

}  // namespace

double normal_quantile(double p) {
    // Written as a negation so that NaN also lands here and comes back as NaN. The ends 0 and 1
    // give minus and plus infinity.
    if (!(p > 0.0 && p < 1.0)) return p == 0.0 ? -HUGE_VAL : p == 1.0 ? HUGE_VAL : nan;
    // The upper half by symmetry: 1 - p is exact there, and the correction
    // step below would lose its digits to the rounding of Phi(x) near 1.
    if (p > 0.5) return -normal_quantile(1.0 - p);
    // The arrays a and b are the numerator and denominator for the central part, c and d those for
    // the tails.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01,  -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    // Below this the central fraction gives way to the tail one, which works in sqrt(-2 log p): p
    // = 0.01 gives q of about 3.035.
    constexpr double p_low = 0.02425;
    double x = 0.0;
    if (p < p_low || p > 1.0 - p_low) {
        const double q = std::sqrt(-2.0 * std::log(p < p_low ? p : 1.0 - p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
        if (p > 1.0 - p_low) x = -x;
    } else {
        // Odd in q by construction, so p = 0.5 gives exactly 0, and the correction leaves it
        // there.
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    // Halley's step on Phi(x) - p.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    // The error divided by the normal density at x, which is Newton's step; the denominator in the
    // return adds the second-order term.
    const double u = e * std::sqrt(2.0 * M_PI) * std::exp(0.5 * x * x);
    return x - u / (1.0 + 0.5 * x * u);
}

// Chain m becomes entries 2m and 2m + 1. Five draws give the first two and the last two; a single
// draw gives two empty halves, for which the basic functions return NaN.
Chains split_chains(const Chains& chains) {
    Chains halves;
    for (const std::vector<double>& c : chains) {
        const std::size_t half = c.size() / 2;
        halves.emplace_back(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(half));
        halves.emplace_back(c.end() - static_cast<std::ptrdiff_t>(half), c.end());
    }
    return halves;
}

// Ranks run over all chains together, so a chain that sits higher than the others keeps higher
// scores. Only the order of the draws counts, which keeps heavy tails from upsetting the
// variances.
Chains rank_normalise(const Chains& chains) {
    const std::vector<double> all = pooled(chains);
    const std::size_t S = all.size();
    std::vector<std::size_t> order(S);
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions and leaves the values in place, so that each score can be written back where
    // its draw came from.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return all[i] < all[j]; });
    std::vector<double> z(S);
    for (std::size_t k = 0; k < S;) {
        std::size_t end = k;
        while (end < S && all[order[end]] == all[order[k]]) ++end;
        // Ranks k + 1 .. end share their average.
        const double rank = 0.5 * (static_cast<double>(k + 1) + static_cast<double>(end));
        // The argument stays strictly between 0 and 1 for ranks 1 to S, so no score is infinite.
        // For draws 3, 1, 3, 5 the two 3s share rank 2.5, and 2.125 / 4.25 = 0.5 gives both a
        // score of 0.
        const double score = normal_quantile((rank - 0.375) / (static_cast<double>(S) + 0.25));
        for (std::size_t i = k; i < end; ++i) z[order[i]] = score;
        k = end;
    }
    Chains out = chains;
    std::size_t at = 0;
    for (std::vector<double>& c : out)
        for (double& v : c) v = z[at++];
    return out;
}

// One median serves all chains. A chain with a wider spread then has larger folded values, and a
// difference in scale shows up as a difference in location that basic_rhat can see.
Chains fold(const Chains& chains) {
    std::vector<double> all = pooled(chains);
    std::sort(all.begin(), all.end());
    const double median = sorted_quantile(all, 0.5);
    Chains out = chains;
    for (std::vector<double>& c : out)
        for (double& v : c) v = std::fabs(v - median);
    return out;
}

// Chains (1, 2, 3) and (2, 3, 4) both have variance 1 and their means differ by 1, so W = 1, B =
// 1.5, var_plus = 2/3 + 1/2 and the result is about 1.08.
double basic_rhat(const Chains& chains) {
    const std::size_t M = chains.size();
    const std::size_t N = M > 0 ? chains[0].size() : 0;
    if (M < 2 || N < 2) return nan;
    std::vector<double> means, variances;
    for (const std::vector<double>& c : chains) {
        const double m = mean_of(c);
        double ss = 0.0;
        for (double v : c) ss += (v - m) * (v - m);
        means.push_back(m);
        variances.push_back(ss / static_cast<double>(N - 1));
    }
    const double W = mean_of(variances);
    const double grand = mean_of(means);
    double between = 0.0;
    for (double m : means) between += (m - grand) * (m - grand);
    const double B = static_cast<double>(N) * between / static_cast<double>(M - 1);
    // Guards the division below, and being a negation it catches a NaN variance as well as zero.
    if (!(W > 0.0)) return nan;
    const double nd = static_cast<double>(N);
    const double var_plus = (nd - 1.0) / nd * W + B / nd;
    return std::sqrt(var_plus / W);
}

// The number of independent draws that would estimate the mean as well: the total count divided by
// tau, the autocorrelation summed over lags. It also works for one chain, without the
// between-chain term.
double basic_ess(const Chains& chains) {
    const std::size_t M = chains.size();
    const std::size_t N = M > 0 ? chains[0].size() : 0;
    if (M < 1 || N < 4) return nan;
    const double nd = static_cast<double>(N);
    std::vector<std::vector<double>> acov;
    std::vector<double> means, variances;
    for (const std::vector<double>& c : chains) {
        acov.push_back(autocovariance(c));
        means.push_back(mean_of(c));
        // Lag 0 has divisor n; this rescales it to the usual n - 1 variance.
        variances.push_back(acov.back()[0] * nd / (nd - 1.0));
    }
    const double mean_var = mean_of(variances);
    double var_plus = mean_var * (nd - 1.0) / nd;
    if (M > 1) {
        const double grand = mean_of(means);
        double between = 0.0;
        for (double m : means) between += (m - grand) * (m - grand);
        // The same var_plus as in basic_rhat, since B / N is this sum over M - 1. Chains that
        // disagree raise it, which pushes the correlations below towards 1 and the ESS down.
        var_plus += between / static_cast<double>(M - 1);
    }
    if (!(var_plus > 0.0)) return nan;
    const auto acov_mean = [&](std::size_t t) {
        double sum = 0.0;
        for (const std::vector<double>& a : acov) sum += a[t];
        return sum / static_cast<double>(M);
    };
    // Geyer's initial positive sequence of the pooled autocorrelations,
    // stopped before the last pairs, which are left as a bias term that
    // lowers the variance for antithetic chains; then made monotone.
    std::vector<double> rho(N, 0.0);
    rho[0] = 1.0;
    double rho_even = 1.0;
    double rho_odd = 1.0 - (mean_var - acov_mean(1)) / var_plus;
    rho[1] = rho_odd;
    std::size_t s = 1;
    // Here s is the last lag looked at, and it stays odd. N is at least 4, so N - 4 cannot wrap,
    // and the bound keeps max_s + 1 inside rho.
    while (s < N - 4 && rho_even + rho_odd > 0.0) {
        rho_even = 1.0 - (mean_var - acov_mean(s + 1)) / var_plus;
        rho_odd = 1.0 - (mean_var - acov_mean(s + 2)) / var_plus;
        if (rho_even + rho_odd >= 0.0) {
            rho[s + 1] = rho_even;
            rho[s + 2] = rho_odd;
        }
        // Advances even when the pair was negative and not stored, so the range up to max_s then
        // includes its two zeros.
        s += 2;
    }
    const std::size_t max_s = s;
    if (rho_even > 0.0) rho[max_s + 1] = rho_even;
    // No pair may sum to more than the one before it. With lags 0 to 3 at 1, 0.4, 0.8 and 0.7, the
    // second sum 1.5 exceeds 1.4, so both of its members become 0.7.
    for (std::size_t k = 1; k + 3 <= max_s; k += 2) {
        if (rho[k + 1] + rho[k + 2] > rho[k - 1] + rho[k]) {
            rho[k + 1] = 0.5 * (rho[k - 1] + rho[k]);
            rho[k + 2] = rho[k + 1];
        }
    }
    const double total = static_cast<double>(M) * nd;
    // Lag 0 is counted once and the others twice. Uncorrelated draws leave just rho[0] = 1, so tau
    // is 1 and the ESS is the number of draws.
    const double tau = -1.0 + 2.0 * std::accumulate(rho.begin(), rho.begin() + static_cast<std::ptrdiff_t>(max_s), 0.0) +
                       rho[max_s + 1];
    // Antithetic draws can make tau very small, so the result is capped: 4000 draws count for at
    // most about 14,400.
    return std::min(total / tau, total * std::log10(total));
}

// Folding and the quantiles use whole chains and splitting comes after them, so both halves are
// measured against the same median or quantile.
ChainDiagnostics diagnose_chains(const Chains& chains) {
    ChainDiagnostics d;
    const Chains split = split_chains(chains);
    const double bulk_rhat = basic_rhat(rank_normalise(split));
    const double tail_rhat = basic_rhat(rank_normalise(split_chains(fold(chains))));
    // NaN is tested outright because std::max and std::min with a NaN depend on the order of their
    // arguments.
    d.rhat = std::isnan(bulk_rhat) || std::isnan(tail_rhat) ? nan : std::max(bulk_rhat, tail_rhat);
    d.ess_bulk = basic_ess(rank_normalise(split));
    std::vector<double> all = pooled(chains);
    std::sort(all.begin(), all.end());
    // An indicator can be constant although the draws vary: if a tenth of the draws are 1 and the
    // rest 0, the 95 % quantile is 1, every draw is at or below it, and the tail ESS becomes NaN.
    const double ess5 = basic_ess(split_chains(indicator(chains, sorted_quantile(all, 0.05))));
    const double ess95 = basic_ess(split_chains(indicator(chains, sorted_quantile(all, 0.95))));
    d.ess_tail = std::isnan(ess5) || std::isnan(ess95) ? nan : std::min(ess5, ess95);
    return d;
}

}  // namespace tarnwick
