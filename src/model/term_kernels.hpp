// The kernels the likelihood terms call on their batches of arguments.
#pragma once

#include "kernels/batch_kernels.hpp"

namespace tarnwick {

// gammaln, std::log and std::exp one value at a time: the described arithmetic, so a
// term computed through a batch is the very double it was cell by cell.
const BatchKernels& described_kernels();

}  // namespace tarnwick
