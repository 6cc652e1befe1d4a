// Kernels a little off the described ones, for the tests of the terms that
// must all go through the chain state's kernels: under them a term computed
// past the kernels (by gammaln or std::log itself) differs in its last bits
// from the same term in the current-state terms or in a move, and the cache
// comparisons show it.
#pragma once

#include <cmath>
#include <cstddef>

#include "kernels/batch_kernels.hpp"
#include "model/likelihood.hpp"
#include "model/term_kernels.hpp"

namespace tarnwick::test_states {

inline const BatchKernels& skewed_kernels() {
    static const BatchKernels k{
        [](const double* x, double* out, std::size_t n) {
            for (std::size_t c = 0; c < n; ++c) out[c] = gammaln(x[c]) + 1e-7 * x[c];
        },
        [](const double* x, double* out, std::size_t n) {
            for (std::size_t c = 0; c < n; ++c) out[c] = std::log(x[c]) + 1e-9 * x[c];
        },
        [](const double* x, double* out, std::size_t n) {
            for (std::size_t c = 0; c < n; ++c) out[c] = std::exp(x[c]);
        },
        "skewed"};
    return k;
}

// The described kernels and the skewed ones, for the tests that run under each.
inline const BatchKernels* const both_kernels[] = {&described_kernels(), &skewed_kernels()};

}  // namespace tarnwick::test_states
