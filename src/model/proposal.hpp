// The two pieces every Metropolis-Hastings update and jump shares: the
// uniform window proposal cut at the value's limits, and the acceptance test.
#pragma once

#include <algorithm>
#include <cmath>

#include "model/logit_frequency.hpp"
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

// ln of the widths before and after a move (or of their weighted means):
// away from the limits the two are the same double, and then so are their
// logs, so one log serves both.
struct LogWidths {
    double before, after;
};
inline LogWidths log_widths(double before, double after) {
    const double l = std::log(before);
    return {l, after == before ? l : std::log(after)};
}

// The window moves hold a band frequency (dominant, ancestral, and the
// population frequency of a matrix kind) inside [freq_min, freq_max], so
// that every logarithm of a frequency or a band probability stays finite.
constexpr double freq_min = 1e-6;
constexpr double freq_max = 0.999999;

inline double clamp_freq(double p) {
    if (p <= freq_min) p = freq_min;
    if (p >= freq_max) p = freq_max;
    return p;
}

// Population frequencies moved on the logit scale (-logit_freq): a normal
// step on the logit x = ln p - ln(1 - p) the cell holds in double
// (model/logit_frequency.hpp). The step is symmetric in x, so the ratio
// gains the Jacobian p1 (1 - p1) / (p0 (1 - p0)) and no window term; with
// the Beta prior's exponents theta pa - 1 and theta (1 - pa) - 1 the
// Jacobian leaves theta pa and theta (1 - pa). The logit holds the whole
// prior, both tails: no bound cuts it. (A probability of a genotype that
// the band intensities' components take as a float still underflows to 0
// below 1e-45: a move there is refused when such a genotype is observed, as
// its probability would have it.) A step that is not a finite number is
// refused.
inline bool logit_step_usable(double x) { return std::isfinite(x); }

// -logit_freq, the jumps of a locus whose counted allele is rare, or near
// fixation: the frequencies move with the locus effect. Under
// Beta(theta q, theta (1 - q)) with theta q small, ln(p / q) below q
// spreads over a scale of about 1 / (theta q); a frequency that has settled
// under one theta is far out of place under another theta, and a jump that
// kept it fixed would almost never be accepted (the chain stays in one
// model: a locus whose posterior probability is exactly 1 or 0 by no fault
// of the data). The jump from effect a0 to a1 therefore scales ln(p / q) of
// every frequency below q by r = exp(a1 - a0), the ratio of the two theta q:
//   p1 = q (p0 / q)^r  for p0 < q,  p1 = p0 otherwise,
// a bijection of (0, 1) whose inverse is the map of the reverse jump (r the
// reciprocal). Its Jacobian is r p1 / p0 below q and 1 above; a frequency
// at or above q (a population that shows the allele) stays where its data
// put it. Where the counted allele is near fixation the map is the mirror
// image, on 1 - p and 1 - q: the logit and q's two sides swap.
//
// tail_logit_map maps the logit x0 below the logit c of q (lower tail, in
// the mirrored case -x0 below -c), from ln q (ln(1 - q)): the mapped logit,
// with ok false when it is rounded onto c or past it (where the reverse
// jump would leave it in place) or is not a finite number; such a jump is
// refused. The map is computed in logarithms, so the reverse map gives a
// logit back to within a few roundings.
struct TailMap {
    double x1;
    bool ok;
};
inline TailMap tail_logit_map(double y0, double c, double log_q, double r) {
    const double log_p1 = log_q + r * (frequency_sides(y0).log_p - log_q);
    const double y1 = log_p1 - log_one_minus_exp(log_p1);
    return {y1, std::isfinite(y1) && y1 < c};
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
