// Beta and gamma variates on randgen.
#pragma once

namespace tarnwick {

// Beta(aa, bb) variate by Cheng's algorithms BB (both shapes above 1) and BC.
// Remembers the last parameter pair and its set-up. A non-positive shape
// writes the two-part message to the standard error and ends the process
// with status 1.
double genbet(double aa, double bb);

// What genbet remembers between calls: the last shapes, whether the call
// before repeated them, and the constants of their set-up (a, b, alpha,
// beta, gamma, delta, k1, k2). A generator carried over to another process
// takes it along, or the first draw there would set up afresh where this
// one reuses (and could differ in the last bit).
struct BetaMemory {
    double olda;
    double oldb;
    bool qsame;
    double setup[8];
};
BetaMemory beta_memory();
void restore_beta_memory(const BetaMemory& memory);

// Gamma(a, 1) variate for a > 1 (Cheng and Feast, GKM1 / GKM2 above 2.5).
double rstgam(double a);

}  // namespace tarnwick
