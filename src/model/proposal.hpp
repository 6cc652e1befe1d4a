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
