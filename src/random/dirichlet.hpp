// Dirichlet vectors on randgen.
#pragma once

namespace tarnwick {

// Last uniform drawn by dirichlet_dev, held in single precision.
extern float DumRan;

// Fills x[0..K-1] with a Dirichlet(alpha) vector; alpha is read only.
void dirichlet_dev(double* x, const double* alpha, int K);

}  // namespace tarnwick
