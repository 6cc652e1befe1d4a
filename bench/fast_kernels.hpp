// Candidate batch kernels for log-gamma and log, measured by
// bench/fast_kernels.cpp against the described scalar gammaln and glibc.
//
// A kernel takes n arguments and writes n results: y[k] = f(x[k]). Each
// lane's result depends on x[k] alone (a short batch is padded with 1.0 in
// private lanes), so the split of a range into batches never changes a bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/lanczos_series.hpp"

namespace tarnwick::fast_bench {

using BatchKernel = void (*)(const double* x, double* y, std::size_t n);

// The Lanczos series of gammaln as one rational function: the program's
// (kernels/lanczos_series.hpp).
using tarnwick::SeriesPolynomials;
using tarnwick::series_polynomials;

// The Highway translation unit (fast_kernels_hwy.cpp), dispatched at run
// time to the best target this processor has among those compiled in, or
// to the one that restrict_vector_target() chose:
// - Highway's Log;
// - the series with its logs taken by Highway's Log, with one division
//   (ln(num / den)) or none (ln num - ln den);
// - the same with SLEEF's log (u10) of the target's width;
// - SLEEF's lgamma (u10) of the target's width.
void hwy_log(const double* x, double* y, std::size_t n);
void series_hwy_log_one_division(const double* x, double* y, std::size_t n);
void series_hwy_log_no_division(const double* x, double* y, std::size_t n);
void series_sleef_log_one_division(const double* x, double* y, std::size_t n);
void series_sleef_log_no_division(const double* x, double* y, std::size_t n);
void sleef_lgamma_of_target(const double* x, double* y, std::size_t n);
void sleef_log_of_target(const double* x, double* y, std::size_t n);

// The dispatched target's name (e.g. "AVX3", "AVX2", "SSE4") and its lanes
// of doubles.
const char* vector_target();
std::size_t vector_lanes();

// Restricts the dispatch to one Highway target (HWY_SSE4, HWY_AVX2, ...,
// as an int64 bit), or with 0 lifts the restriction. False when this
// processor lacks it.
bool restrict_vector_target(std::int64_t target);

}  // namespace tarnwick::fast_bench
