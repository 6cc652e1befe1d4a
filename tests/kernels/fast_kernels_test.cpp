// The vectorised kernels of -fast: element-wise (a value's result does not
// depend on its batch), close to the described arithmetic over the
// arguments the sampler gives them, and safe where the rational series would
// overflow. Skipped in a build without them.
#include "kernels/batch_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernels/lanczos_series.hpp"
#include "model/likelihood.hpp"

namespace tarnwick {
namespace {

// The bounds docs/fast.md states: ulps of max(|ln Gamma|, 1) against gammaln,
// plain ulps against std::log and std::exp.
constexpr double lgamma_bound = 16.0;
constexpr double log_exp_bound = 2.0;

#define SKIP_WITHOUT_FAST_KERNELS() \
    if (fast_kernels() == nullptr) GTEST_SKIP() << "built without the vectorised kernels"

// The doubles between a and b.
double ulps_between(double a, double b) {
    // The bits as an unsigned integer that grows with the double.
    auto ordered = [](double v) {
        std::uint64_t i;
        std::memcpy(&i, &v, sizeof i);
        return (i >> 63) != 0 ? ~i : i | (std::uint64_t{1} << 63);
    };
    const std::uint64_t i = ordered(a), j = ordered(b);
    return static_cast<double>(i > j ? i - j : j - i);
}

// The error in units of the last place of max(|reference|, 1): next to the
// zeros of ln Gamma (x = 1, 2) a term is ~1e-12 and its own ulp says nothing
// of the sum it goes into.
double ulps_of_unit(double value, double reference) {
    const double scale = std::max(std::fabs(reference), 1.0);
    return std::fabs(value - reference) / (scale * std::numeric_limits<double>::epsilon());
}

// Log-uniform draws over [lo, hi].
std::vector<double> log_uniform(std::mt19937_64& g, double lo, double hi, int count) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    std::vector<double> x(count);
    for (double& v : x) v = std::exp(u(g));
    return x;
}

// The arguments of the likelihood terms' ln Gamma: theta = exp(-(alpha +
// beta)) from 1e-4 to 1e5, N + theta for N gene copies up to 2000, q theta
// with an ancestral frequency q down to 1e-10 and q theta + c just above every
// count c (next to the zeros at 1 and 2), and the dominant kinds' pa theta,
// (1 - pa) theta with pa in [1e-6, 0.999999].
std::vector<double> sampler_lgamma_arguments() {
    std::mt19937_64 g(31);
    std::vector<double> x;
    const std::vector<double> theta = log_uniform(g, 1e-4, 1e5, 20000);
    const std::vector<double> q = log_uniform(g, 1e-10, 1.0, 20000);
    const std::vector<double> pa = log_uniform(g, 1e-6, 0.999999, 20000);
    std::uniform_int_distribution<int> count(0, 2000);
    for (std::size_t k = 0; k < theta.size(); ++k) {
        const int n = count(g);
        const double c = n;
        x.insert(x.end(), {theta[k], c + theta[k], q[k] * theta[k], q[k] * theta[k] + c,
                           q[k] * theta[k] + 1.0 + n % 2, pa[k] * theta[k], (1.0 - pa[k]) * theta[k]});
    }
    return x;
}

// The arguments of the terms' ln: band and allele frequencies in [1e-6,
// 0.999999] and one minus them, genotype probabilities down to 1e-10, and
// the logs inside ln Gamma, ln(x + 5.5) up to 1e5 and its series' ratio up to
// 1e11.
std::vector<double> sampler_log_arguments() {
    std::mt19937_64 g(32);
    std::vector<double> x = log_uniform(g, 1e-10, 1.0, 40000);
    const std::vector<double> p = log_uniform(g, 1e-6, 0.999999, 20000);
    for (double v : p) x.push_back(1.0 - v);
    const std::vector<double> wide = log_uniform(g, 5.5, 1e11, 20000);
    x.insert(x.end(), wide.begin(), wide.end());
    return x;
}

std::vector<double> of_batch(BatchFunction f, const std::vector<double>& x) {
    std::vector<double> out(x.size());
    f(x.data(), out.data(), x.size());
    return out;
}

std::vector<double> of_each(double (*f)(double), const std::vector<double>& x) {
    std::vector<double> out(x.size());
    std::transform(x.begin(), x.end(), out.begin(), f);
    return out;
}

struct Worst {
    double ulps = 0.0;       // plain ulps
    double unit_ulps = 0.0;  // ulps of max(|reference|, 1)
};

Worst worst_error(const std::vector<double>& value, const std::vector<double>& reference) {
    Worst w;
    for (std::size_t k = 0; k < value.size(); ++k) {
        w.ulps = std::max(w.ulps, ulps_between(value[k], reference[k]));
        w.unit_ulps = std::max(w.unit_ulps, ulps_of_unit(value[k], reference[k]));
    }
    return w;
}

double gammaln_of(double x) { return gammaln(x); }
double log_of(double x) { return std::log(x); }
double exp_of(double x) { return std::exp(x); }

// A value's result has the same bits whatever the batch around it: alone,
// in batches of 3, 8 and 64 at every offset, and in the whole array (a
// range split another way among threads or processes changes nothing).
TEST(FastKernels, ResultOfAValueDoesNotDependOnItsBatch) {
    SKIP_WITHOUT_FAST_KERNELS();
    const BatchKernels& k = *fast_kernels();
    std::vector<double> positive = sampler_lgamma_arguments();
    positive.resize(203);
    positive.push_back(1e40);  // a lane past the rational form among ordinary ones
    std::vector<double> exponents(positive.size());
    for (std::size_t i = 0; i < positive.size(); ++i) exponents[i] = std::log(positive[i]) - 1.0;
    const struct {
        const char* name;
        BatchFunction f;
        const std::vector<double>& x;
    } kernels[] = {{"lgamma", k.lgamma, positive}, {"log", k.log, positive}, {"exp", k.exp, exponents}};
    for (const auto& kernel : kernels) {
        const std::vector<double> whole = of_batch(kernel.f, kernel.x);
        for (std::size_t batch : {1, 3, 8, 64}) {
            for (std::size_t start = 0; start < kernel.x.size(); ++start) {
                const std::size_t n = std::min(batch, kernel.x.size() - start);
                std::vector<double> out(n);
                kernel.f(kernel.x.data() + start, out.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(std::memcmp(&out[i], &whole[start + i], sizeof(double)), 0)
                        << kernel.name << " of " << kernel.x[start + i] << " in a batch of " << batch << " at "
                        << start;
                }
            }
        }
    }
}

// The accuracy docs/fast.md states. ln Gamma against the described gammaln
// (whose six-term series is itself ~3.6e3 ulps of 1 from the exact value):
// within 16 ulps of max(|ln Gamma|, 1), measured 12 on the SSSE3, SSE4, AVX2
// and AVX-512 targets. ln and exp against std::log and std::exp: within 2
// ulps, measured 1.
TEST(FastKernels, CloseToTheDescribedArithmeticOverTheSamplersArguments) {
    SKIP_WITHOUT_FAST_KERNELS();
    const BatchKernels& k = *fast_kernels();
    const std::vector<double> x = sampler_lgamma_arguments();
    const Worst lgamma = worst_error(of_batch(k.lgamma, x), of_each(gammaln_of, x));
    EXPECT_LE(lgamma.unit_ulps, lgamma_bound) << k.name;

    const std::vector<double> y = sampler_log_arguments();
    const Worst log = worst_error(of_batch(k.log, y), of_each(log_of, y));
    EXPECT_LE(log.ulps, log_exp_bound) << k.name;

    // -(alpha + beta) of theta from 1e-6 to 1e8, and further out to the
    // edges of the doubles' range.
    std::mt19937_64 g(33);
    std::uniform_real_distribution<double> u(-14.0, 18.5);
    std::vector<double> z(40000);
    for (double& v : z) v = u(g);
    const Worst exp = worst_error(of_batch(k.exp, z), of_each(exp_of, z));
    EXPECT_LE(exp.ulps, log_exp_bound) << k.name;
    std::cout << "[ " << k.name << " ] ln Gamma: " << lgamma.unit_ulps << " ulps of max(|value|, 1) ("
              << lgamma.ulps << " plain); ln: " << log.ulps << " ulps; exp: " << exp.ulps << " ulps\n";
}

// Where num(x) and den(x) would overflow the lanes take the series term by
// term: finite and as close as elsewhere, up to 1e300; and the edges of ln
// and exp answer as std::log and std::exp do.
TEST(FastKernels, LargeArgumentsAndEdgesOfTheRange) {
    SKIP_WITHOUT_FAST_KERNELS();
    const BatchKernels& k = *fast_kernels();
    const std::vector<double> x = {1e30, 0.999e36, 1.001e36, 1e40, 1e44, 1e45, 1e100, 1e200, 1e300};
    const std::vector<double> value = of_batch(k.lgamma, x);
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(std::isfinite(value[i])) << "ln Gamma of " << x[i];
        EXPECT_LE(ulps_of_unit(value[i], gammaln(x[i])), lgamma_bound) << "ln Gamma of " << x[i];
    }

    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> log_edges = {0.0, inf, 4.9e-324, 2.2e-308, 1.7e308};
    const std::vector<double> log_value = of_batch(k.log, log_edges);
    for (std::size_t i = 0; i < log_edges.size(); ++i)
        EXPECT_LE(ulps_between(log_value[i], std::log(log_edges[i])), log_exp_bound) << "ln of " << log_edges[i];
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(of_batch(k.log, {bad})[0])) << "ln of " << bad;

    const std::vector<double> exp_edges = {-745.0, -720.0, -700.0, 0.0, 700.0, 709.7, 709.8, 1000.0, inf, -inf};
    const std::vector<double> exp_value = of_batch(k.exp, exp_edges);
    for (std::size_t i = 0; i < exp_edges.size(); ++i) {
        const double expected = std::exp(exp_edges[i]);
        if (expected != 0.0 && expected < 1e-307) continue;  // subnormal results: not held to ulps
        EXPECT_LE(ulps_between(exp_value[i], expected), log_exp_bound) << "exp of " << exp_edges[i];
    }
    EXPECT_TRUE(std::isnan(of_batch(k.exp, {std::numeric_limits<double>::quiet_NaN()})[0]));
}

// The rational form is the series itself: in long double the two agree far
// below the doubles' rounding, so the coefficients were expanded right.
TEST(FastKernels, RationalFormIsTheLanczosSeries) {
    const SeriesPolynomials& p = series_polynomials();
    for (double x : {1e-8, 0.3, 1.0, 2.5, 17.0, 400.0, 1e5}) {
        long double ser = LanczosSeries::lead;
        for (int j = 0; j < 6; ++j) ser += LanczosSeries::cof[j] / (x + j + 1.0L);
        const long double series = LanczosSeries::sqrt_two_pi * ser / x;
        long double num = 0.0L, den = 0.0L;
        for (int d = 7; d >= 0; --d) {
            if (d < 7) num = num * x + p.num[d];
            den = den * x + p.den[d];
        }
        EXPECT_NEAR(static_cast<double>(num / den / series), 1.0, 8 * std::numeric_limits<double>::epsilon())
            << "x = " << x;
    }
}

}  // namespace
}  // namespace tarnwick
