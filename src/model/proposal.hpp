// The two pieces every Metropolis-Hastings update and jump shares: the
// uniform window proposal cut at the value's limits, and the acceptance test.
#pragma once

#include <algorithm>
#include <cmath>

#include "random/mtrand.hpp"

namespace tarnwick {

// A window of half-width e around v, cut at the limits [a, b]:
// lo = max(a, v - e), hi = min(b, v + e), width = hi - lo. The log ratio of
// the widths before and after a move is the Hastings term of the proposal.
struct Window {
    double lo;
    double width;
};

inline Window window(double v, double e, double a, double b) {
    const double lo = std::max(a, v - e);
    const double hi = std::min(b, v + e);
    return {lo, hi - lo};
}

// Population frequencies moved on the logit scale (-logit_freq): a normal
// step on x = ln p - ln(1 - p), taken from the current ln p and ln(1 - p).
// The step is symmetric in x, so the ratio gains the Jacobian
// p1 (1 - p1) / (p0 (1 - p0)) and no window term; with the Beta prior's
// exponents theta pa - 1 and theta (1 - pa) - 1 the Jacobian leaves theta pa
// and theta (1 - pa).
//
// A frequency is a float. Its bounds are the smallest normal float and the
// largest float below 1: below the first the float loses precision, and
// 1 - p can be no smaller than the second leaves. (Well inside them the
// single-precision p^2 of a homozygote's probability already underflows to
// 0 when Fis is 0: a move there is then refused when such a homozygote is
// observed, as its probability below 1e-45 would have it.) A step that lands
// outside the bounds is refused (the target is the prior cut there), never
// moved onto a bound.
constexpr float logit_freq_min = 0x1p-126f;     // 1.2e-38
constexpr float logit_freq_max = 1.0f - 0x1p-24f;  // 1 - 6.0e-8

// The proposed frequency as stored, or 0 when it falls outside the bounds.
inline float logit_step(double log_p, double log_1mp, double step) {
    const double x = (log_p - log_1mp) + step;
    const float p = static_cast<float>(1.0 / (1.0 + std::exp(-x)));
    return p >= logit_freq_min && p <= logit_freq_max ? p : 0.0f;
}

// -logit_freq, the jumps of a locus whose counted allele is rare: the
// frequencies move with the locus effect. Under Beta(theta q, theta (1 - q))
// with theta q small, ln(p / q) below q spreads over a scale of about
// 1 / (theta q); a frequency that has settled under one theta is far out of
// place under another theta, and a jump that kept it fixed would almost
// never be accepted (the chain stays in one model: a locus whose posterior
// probability is exactly 1 or 0 by no fault of the data). The jump from
// effect a0 to a1 therefore scales ln(p / q) of every frequency below q by
// r = exp(a1 - a0), the ratio of the two theta q:
//   p1 = q (p0 / q)^r  for p0 < q,  p1 = p0 otherwise,
// a bijection of (0, 1) whose inverse is the map of the reverse jump (r the
// reciprocal). Its Jacobian is r p1 / p0 below q and 1 above; a frequency
// at or above q (a population that shows the allele) stays where its data
// put it. The frequency is stored as a float, so the reverse map gives the
// stored value back only to within a few roundings, as for every proposal
// of a stored frequency. Returns the mapped frequency as stored, or 0 when
// it falls below the float's bound or is rounded onto q or past it (where
// the reverse jump would leave it in place); such a jump is refused.
inline float lower_tail_map(float p0, double q, double r) {
    const double p = p0;
    if (p >= q) return p0;
    const float p1 = static_cast<float>(q * std::exp(r * (std::log(p) - std::log(q))));
    const double p1d = p1;
    return p1 >= logit_freq_min && p1d < q ? p1 : 0.0f;
}
// The acceptance test: the last draw of every move is u in (0, 1); the move
// is rejected when ln u > R (R the log acceptance ratio), accepted otherwise.
// A ratio that is not a number (an overflowed theta, say) is rejected: taken
// literally, "ln u > NaN" is false and would accept the move and carry the
// NaN into the state. For every other R the two readings agree.
// Returns true on acceptance; the caller restores its values on rejection.
// A sweep draws u in its plan and decides later with accepts(R, u).
inline bool accepts(double R, double u) { return std::log(u) <= R; }
inline bool accept_move(double R) { return accepts(R, randgen.randDblExc()); }

}  // namespace tarnwick
