// Batch kernels: ln Gamma, ln and exp evaluated over an array of arguments.
//
// The likelihood terms gather the arguments of several cells, call a kernel
// once on the batch and combine the results in their fixed order. Which
// kernel runs is the only thing -fast changes: the described one (model/
// term_kernels.hpp) is the scalar arithmetic value by value, the fast one the
// vectorised functions of this folder.
//
// Every kernel is element-wise: out[k] depends on x[k] alone, never on the
// batch's length, its other values or where it starts. So a range split
// another way among threads or processes gives every term the same double.
#pragma once

#include <cstddef>

namespace tarnwick {

using BatchFunction = void (*)(const double* x, double* out, std::size_t n);

struct BatchKernels {
    BatchFunction lgamma;  // out[k] = ln Gamma(x[k]), x[k] > 0
    BatchFunction log;     // out[k] = ln x[k], x[k] > 0
    BatchFunction exp;     // out[k] = e^x[k]: theta = exp(-(alpha + beta)) of several cells
    const char* name;      // the variant, as the run's log names it
};

// The vectorised kernels of -fast for this processor, chosen once per
// process; nullptr in a build without them.
const BatchKernels* fast_kernels();

}  // namespace tarnwick
