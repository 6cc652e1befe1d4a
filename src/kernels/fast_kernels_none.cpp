// A build without a vector library has no fast kernels: -fast is refused.
#include "kernels/batch_kernels.hpp"

namespace tarnwick {

const BatchKernels* fast_kernels() { return nullptr; }

}  // namespace tarnwick
