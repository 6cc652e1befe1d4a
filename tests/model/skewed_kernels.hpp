// Kernels that differ from the described ones by far more than rounding:
// ln Gamma(x) + 1e-7 x, ln x + 1e-9 x and e^x (1 + 2^-30). A state that
// runs on them shows any term computed past its kernels: that term no
// longer agrees with the current-state terms built afresh, nor with the
// total recomputed through the same kernels.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernels/batch_kernels.hpp"
#include "model/likelihood.hpp"

namespace tarnwick::test_states {

inline void skewed_lgamma(const double* x, double* out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = gammaln(x[k]) + 1e-7 * x[k];
}

inline void skewed_log(const double* x, double* out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = std::log(x[k]) + 1e-9 * x[k];
}

inline void skewed_exp(const double* x, double* out, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[k] = std::exp(x[k]) * (1.0 + 0x1p-30);
}

inline const BatchKernels& skewed_kernels() {
    static const BatchKernels k{skewed_lgamma, skewed_log, skewed_exp, "skewed"};
    return k;
}

}  // namespace tarnwick::test_states
