// The vector kernels of fast_kernels.hpp, compiled once for every Highway
// target (foreach_target.h includes this file again per target) and
// dispatched at run time.
//
// The series is written with Mul, Add and Div only (no MulAdd), so on every
// target its arithmetic is the same rounded operations; only the logarithm
// (and SLEEF's lgamma) may differ between targets, where a target's code
// fuses multiplications and additions (AVX2 and AVX-512 do, SSE4 does not).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fast_kernels_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <sleef.h>

#include <algorithm>
#include <cstddef>

#include "fast_kernels.hpp"
#include "hwy/contrib/math/math-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace tarnwick::fast_bench {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// SLEEF's log and lgamma of this target's width; the targets SLEEF has no
// variant for use Highway's Log (and have no SLEEF lgamma: lanes of 1.0's
// own log-gamma, 0, so that the figures show the gap).
// sleef.h declares its wide variants only where the whole file is compiled
// for them, so those used here are declared in their target's code.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX3_ZEN4
extern "C" __m512d Sleef_logd8_u10avx512f(__m512d);
extern "C" __m512d Sleef_lgammad8_u10avx512f(__m512d);
V sleef_log(D, V v) { return V{Sleef_logd8_u10avx512f(v.raw)}; }
V sleef_lgamma(D, V v) { return V{Sleef_lgammad8_u10avx512f(v.raw)}; }
#elif HWY_TARGET == HWY_AVX2
extern "C" __m256d Sleef_logd4_u10avx2(__m256d);
extern "C" __m256d Sleef_lgammad4_u10avx2(__m256d);
V sleef_log(D, V v) { return V{Sleef_logd4_u10avx2(v.raw)}; }
V sleef_lgamma(D, V v) { return V{Sleef_lgammad4_u10avx2(v.raw)}; }
#elif HWY_TARGET == HWY_SSE4
V sleef_log(D, V v) { return V{Sleef_logd2_u10sse4(v.raw)}; }
V sleef_lgamma(D, V v) { return V{Sleef_lgammad2_u10sse4(v.raw)}; }
#elif HWY_TARGET == HWY_SSSE3
V sleef_log(D, V v) { return V{Sleef_logd2_u10sse2(v.raw)}; }
V sleef_lgamma(D, V v) { return V{Sleef_lgammad2_u10sse2(v.raw)}; }
#else
V sleef_log(D d, V v) { return hn::Log(d, v); }
V sleef_lgamma(D d, V) { return hn::Zero(d); }
#endif

V hwy_log_of(D d, V v) { return hn::Log(d, v); }

// Horner's rule, highest power first: c[0] + x (c[1] + x (... c[N-1])).
template <int N>
V horner(D d, const double (&c)[N], V x) {
    V p = hn::Set(d, c[N - 1]);
    for (int k = N - 2; k >= 0; --k) p = hn::Add(hn::Mul(p, x), hn::Set(d, c[k]));
    return p;
}

// The series of gammaln in the described order outside the sum: tmp = x +
// 5.5, tmp = tmp - (x + 0.5) ln tmp, result ln(2.50662... ser / x) - tmp,
// with ser / x taken as num / den (Log: the logarithm used throughout).
template <bool one_division, class Log>
V series(D d, V x, Log log) {
    const SeriesPolynomials& p = series_polynomials();
    const V t = hn::Add(x, hn::Set(d, 5.5));
    const V tmp = hn::Sub(t, hn::Mul(hn::Add(x, hn::Set(d, 0.5)), log(d, t)));
    const V num = horner(d, p.num, x);
    const V den = horner(d, p.den, x);
    if constexpr (one_division) return hn::Sub(log(d, hn::Div(num, den)), tmp);
    return hn::Sub(hn::Sub(log(d, num), log(d, den)), tmp);
}

// f over a batch, whole vectors first; the rest in a padded vector of its
// own, so that no lane reads or writes outside the batch.
template <class F>
void over_batch(const double* x, double* y, std::size_t n, F f) {
    const D d;
    const std::size_t N = hn::Lanes(d);
    std::size_t k = 0;
    for (; k + N <= n; k += N) hn::StoreU(f(d, hn::LoadU(d, x + k)), d, y + k);
    if (k == n) return;
    // At most 8 doubles a vector (512 bits) on the x86 targets.
    HWY_ALIGN double in[8];
    HWY_ALIGN double out[8];
    std::fill(in, in + N, 1.0);
    std::copy(x + k, x + n, in);
    hn::Store(f(d, hn::Load(d, in)), d, out);
    std::copy(out, out + (n - k), y + k);
}

void HwyLog(const double* x, double* y, std::size_t n) { over_batch(x, y, n, hwy_log_of); }
void SleefLog(const double* x, double* y, std::size_t n) { over_batch(x, y, n, sleef_log); }
void SleefLgamma(const double* x, double* y, std::size_t n) { over_batch(x, y, n, sleef_lgamma); }
void SeriesHwyLogOne(const double* x, double* y, std::size_t n) {
    over_batch(x, y, n, [](D d, V v) { return series<true>(d, v, hwy_log_of); });
}
void SeriesHwyLogNone(const double* x, double* y, std::size_t n) {
    over_batch(x, y, n, [](D d, V v) { return series<false>(d, v, hwy_log_of); });
}
void SeriesSleefLogOne(const double* x, double* y, std::size_t n) {
    over_batch(x, y, n, [](D d, V v) { return series<true>(d, v, sleef_log); });
}
void SeriesSleefLogNone(const double* x, double* y, std::size_t n) {
    over_batch(x, y, n, [](D d, V v) { return series<false>(d, v, sleef_log); });
}
const char* TargetNow() { return hwy::TargetName(HWY_TARGET); }
std::size_t LanesNow() { return hn::Lanes(D()); }

}  // namespace HWY_NAMESPACE
}  // namespace tarnwick::fast_bench
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tarnwick::fast_bench {

HWY_EXPORT(HwyLog);
HWY_EXPORT(SleefLog);
HWY_EXPORT(SleefLgamma);
HWY_EXPORT(SeriesHwyLogOne);
HWY_EXPORT(SeriesHwyLogNone);
HWY_EXPORT(SeriesSleefLogOne);
HWY_EXPORT(SeriesSleefLogNone);
HWY_EXPORT(TargetNow);
HWY_EXPORT(LanesNow);

void hwy_log(const double* x, double* y, std::size_t n) { HWY_DYNAMIC_DISPATCH(HwyLog)(x, y, n); }
void sleef_log_of_target(const double* x, double* y, std::size_t n) { HWY_DYNAMIC_DISPATCH(SleefLog)(x, y, n); }
void sleef_lgamma_of_target(const double* x, double* y, std::size_t n) { HWY_DYNAMIC_DISPATCH(SleefLgamma)(x, y, n); }
void series_hwy_log_one_division(const double* x, double* y, std::size_t n) {
    HWY_DYNAMIC_DISPATCH(SeriesHwyLogOne)(x, y, n);
}
void series_hwy_log_no_division(const double* x, double* y, std::size_t n) {
    HWY_DYNAMIC_DISPATCH(SeriesHwyLogNone)(x, y, n);
}
void series_sleef_log_one_division(const double* x, double* y, std::size_t n) {
    HWY_DYNAMIC_DISPATCH(SeriesSleefLogOne)(x, y, n);
}
void series_sleef_log_no_division(const double* x, double* y, std::size_t n) {
    HWY_DYNAMIC_DISPATCH(SeriesSleefLogNone)(x, y, n);
}
const char* vector_target() { return HWY_DYNAMIC_DISPATCH(TargetNow)(); }
std::size_t vector_lanes() { return HWY_DYNAMIC_DISPATCH(LanesNow)(); }

bool restrict_vector_target(std::int64_t target) {
    hwy::SetSupportedTargetsForTest(0);
    const bool supported = target == 0 || (hwy::SupportedTargets() & target) != 0;
    if (supported) hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    return supported;
}

}  // namespace tarnwick::fast_bench
#endif  // HWY_ONCE
