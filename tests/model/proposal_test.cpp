// The window proposal cut at the value's limits, whose widths before and
// after a move give the Hastings term of every uniform proposal.
#include "model/proposal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

TEST(WindowTest, CutAtTheLimits) {
    struct Case {
        const char* name;
        double v, e, a, b;
        double lo, width;
    };
    const Case cases[] = {
        {"inside: full width 2e", 0.5, 0.1, 1e-6, 0.999999, 0.4, 0.2},
        {"at the lower limit: from 1e-6 to 0.100001", 1e-6, 0.1, 1e-6, 0.999999, 1e-6, 0.1},
        {"near the lower limit: from 1e-6 to 0.15", 0.05, 0.1, 1e-6, 0.999999, 1e-6, 0.149999},
        {"near the upper limit", 0.95, 0.1, 1e-6, 0.999999, 0.85, 0.149999},
        {"wider than the range: the whole range", 0.3, 5.0, 0.2, 0.6, 0.2, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window w = window(c.v, c.e, c.a, c.b);
        EXPECT_NEAR(w.lo, c.lo, 1e-15);
        EXPECT_NEAR(w.width, c.width, 1e-15);
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The acceptance test draws one uniform u and accepts when ln u <= R; a
// ratio that is not a number is rejected, never accepted.
TEST(AcceptMoveTest, DecidesOnTheLastDrawAndRejectsNaN) {
    randgen.seed(2024UL);
    MTRand copy = randgen;
    const double log_u = std::log(copy.randDblExc());
    EXPECT_TRUE(accept_move(log_u));          // equal: accepted
    copy = randgen;
    const double next = std::log(copy.randDblExc());
    EXPECT_FALSE(accept_move(std::nextafter(next, -1.0)));
    EXPECT_FALSE(accept_move(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(accept_move(-std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(accept_move(0.0));            // ln u < 0 always
    EXPECT_TRUE(accept_move(std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace tarnwick
