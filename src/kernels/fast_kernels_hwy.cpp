// The vectorised kernels of -fast, compiled once for every vector target
// (foreach_target.h includes this file again per target) and dispatched at
// run time to the best one this processor has.
//
// ln Gamma is gammaln's Lanczos series written as one rational function,
// ln(num(x) / den(x)) - (x + 5.5 - (x + 0.5) ln(x + 5.5)): one division
// instead of seven. The polynomials are evaluated with Mul and Add only (no
// fused multiply-add), so their arithmetic is the same rounded operations on
// every target; only Highway's Log and Exp fuse on the targets that can
// (AVX2, AVX-512), which moves the last bit of a few results against a
// 128-bit SSE4 processor.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/fast_kernels_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <algorithm>
#include <cstddef>
#include <limits>

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "kernels/batch_kernels.hpp"
#include "kernels/lanczos_series.hpp"

HWY_BEFORE_NAMESPACE();
namespace tarnwick {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// Horner's rule: c[0] + x (c[1] + x (... c[N-1])).
template <int N>
V horner(D d, const double (&c)[N], V x) {
    V p = hn::Set(d, c[N - 1]);
    for (int k = N - 2; k >= 0; --k) p = hn::Add(hn::Mul(p, x), hn::Set(d, c[k]));
    return p;
}

// ln x with std::log's answers where Highway's Log has none: -inf at 0, +inf
// at +inf, NaN below 0 and at NaN.
V log_of(D d, V x) {
    const V inf = hn::Set(d, std::numeric_limits<double>::infinity());
    V r = hn::Log(d, x);
    r = hn::IfThenElse(hn::Eq(x, hn::Zero(d)), hn::Neg(inf), r);
    r = hn::IfThenElse(hn::Eq(x, inf), inf, r);
    return hn::IfThenElse(hn::Not(hn::Ge(x, hn::Zero(d))), hn::Set(d, std::numeric_limits<double>::quiet_NaN()), r);
}

// e^x with std::exp's answers past Highway's range: +inf where the double
// overflows, NaN at NaN (below -1000 Exp itself gives 0).
V exp_of(D d, V x) {
    const V inf = hn::Set(d, std::numeric_limits<double>::infinity());
    V r = hn::Exp(d, x);
    r = hn::IfThenElse(hn::Gt(x, hn::Set(d, 709.782712893384)), inf, r);
    return hn::IfThenElse(hn::IsNaN(x), x, r);
}

// gammaln's series term by term, in its own order: the lanes too large for
// the rational form.
V series_term_by_term(D d, V x, V tmp) {
    V ser = hn::Set(d, LanczosSeries::lead);
    V y = x;
    for (double c : LanczosSeries::cof) {
        y = hn::Add(y, hn::Set(d, 1.0));
        ser = hn::Add(ser, hn::Div(hn::Set(d, c), y));
    }
    return hn::Sub(hn::Log(d, hn::Div(hn::Mul(hn::Set(d, LanczosSeries::sqrt_two_pi), ser), x)), tmp);
}

V lgamma_of(D d, V x) {
    const SeriesPolynomials& p = series_polynomials();
    const V t = hn::Add(x, hn::Set(d, 5.5));
    const V tmp = hn::Sub(t, hn::Mul(hn::Add(x, hn::Set(d, 0.5)), hn::Log(d, t)));
    const V ratio = hn::Div(horner(d, p.num, x), horner(d, p.den, x));
    const V r = hn::Sub(hn::Log(d, ratio), tmp);
    // Each lane takes its own form by its own x: still element-wise.
    const auto large = hn::Gt(x, hn::Set(d, rational_series_bound));
    if (hn::AllFalse(d, large)) return r;
    return hn::IfThenElse(large, series_term_by_term(d, x, tmp), r);
}

// f over a batch, whole vectors first; the rest in a vector of its own,
// padded with 1.0 in lanes whose results are dropped, so that no lane reads
// or writes outside the batch and no result depends on the batch's length.
template <class F>
void over_batch(const double* x, double* out, std::size_t n, F f) {
    const D d;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes) hn::StoreU(f(d, hn::LoadU(d, x + k)), d, out + k);
    if (k == n) return;
    HWY_ALIGN double in[HWY_MAX_BYTES / sizeof(double)];
    HWY_ALIGN double result[HWY_MAX_BYTES / sizeof(double)];
    std::fill(in, in + lanes, 1.0);
    std::copy(x + k, x + n, in);
    hn::Store(f(d, hn::Load(d, in)), d, result);
    std::copy(result, result + (n - k), out + k);
}

void LgammaBatch(const double* x, double* out, std::size_t n) { over_batch(x, out, n, lgamma_of); }
void LogBatch(const double* x, double* out, std::size_t n) { over_batch(x, out, n, log_of); }
void ExpBatch(const double* x, double* out, std::size_t n) { over_batch(x, out, n, exp_of); }
const char* TargetNameNow() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace tarnwick
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tarnwick {

HWY_EXPORT(LgammaBatch);
HWY_EXPORT(LogBatch);
HWY_EXPORT(ExpBatch);
HWY_EXPORT(TargetNameNow);

namespace {

void fast_lgamma(const double* x, double* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(LgammaBatch)(x, out, n); }
void fast_log(const double* x, double* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(LogBatch)(x, out, n); }
void fast_exp(const double* x, double* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(ExpBatch)(x, out, n); }

}  // namespace

const BatchKernels* fast_kernels() {
    // The first dispatch chooses the target for the whole process, here
    // once, before any thread calls a kernel; the series' coefficients are
    // expanded then too.
    static const BatchKernels k = [] {
        series_polynomials();
        return BatchKernels{fast_lgamma, fast_log, fast_exp, HWY_DYNAMIC_DISPATCH(TargetNameNow)()};
    }();
    return &k;
}

}  // namespace tarnwick
#endif  // HWY_ONCE
