// Beta and gamma variates on randgen.
#pragma once

namespace tarnwick {

// Beta(aa, bb) variate by Cheng's algorithms BB (both shapes above 1) and BC.
// Remembers the last parameter pair and its set-up. A non-positive shape
// writes the two-part message to the standard error and ends the process
// with status 1.
double genbet(double aa, double bb);

// Gamma(a, 1) variate for a > 1 (Cheng and Feast, GKM1 / GKM2 above 2.5).
double rstgam(double a);

}  // namespace tarnwick
