/*
 * Element-by-element loops over gammaln, std::log and std::exp, gathered in one kernel table that
 * the probability overloads without a kernel argument use.
 */
#include "model/term_kernels.hpp"

#include <cmath>

#include "model/likelihood.hpp"

namespace tarnwick {

namespace {

void described_lgamma(const double* x, double* out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = gammaln(x[k]);
}

void described_log(const double* x, double* out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = std::log(x[k]);
}

void described_exp(const double* x, double* out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = std::exp(x[k]);
}

}  // namespace

const BatchKernels& described_kernels() {
    // Built on the first call and kept, so the returned reference outlives it.
    static const BatchKernels k{described_lgamma, described_log, described_exp, "described"};
    return k;
}

}  // namespace tarnwick
