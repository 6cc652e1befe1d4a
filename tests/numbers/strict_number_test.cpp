// The one rule for numbers on command lines and in the companions' tables.
#include "numbers/strict_number.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace tarnwick {
namespace {

TEST(StrictNumber, IntegersAreDigitsWithAnOptionalMinus) {
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    // Leading zeros are accepted ("007" gives 7), while one past LLONG_MAX must be refused, not
    // wrapped or clamped. "1e5" and "1.0" are refused here even though their values are whole.
    const Case cases[] = {
        {"0", true, 0},       {"42", true, 42},    {"-7", true, -7},     {"007", true, 7},
        {"9223372036854775807", true, LLONG_MAX},
        {"9223372036854775808", false, 0},         // beyond the type
        {"", false, 0},       {"-", false, 0},     {"+4", false, 0},     {" 4", false, 0},
        {"4 ", false, 0},     {"2x", false, 0},    {"abc", false, 0},    {"1e5", false, 0},
        {"1.0", false, 0},    {"0x10", false, 0},  {"--1", false, 0},    {"4\n", false, 0},
    };
    for (const Case& c : cases) {
        // The added quotes keep empty texts and stray spaces visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // No accepted case equals -99, so this start value exposes both a write on refusal and a
        // missing write on success.
        long long v = -99;
        // With the type's full range as bounds, only the form of the text or overflow can cause a
        // refusal.
        EXPECT_EQ(parse_strict_integer(c.text, LLONG_MIN, LLONG_MAX, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -99) << "a refused text leaves the value alone";
    }
}

// Both bounds, 0 and 1024, are tried along with their nearest neighbours outside, -1 and 1025.
TEST(StrictNumber, IntegerRangeIsInclusive) {
    long long v = 0;
    EXPECT_TRUE(parse_strict_integer("0", 0, 1024, v));
    EXPECT_TRUE(parse_strict_integer("1024", 0, 1024, v));
    EXPECT_EQ(v, 1024);
    EXPECT_FALSE(parse_strict_integer("1025", 0, 1024, v));
    EXPECT_FALSE(parse_strict_integer("-1", 0, 1024, v));
}

TEST(StrictNumber, DecimalsHaveDigitsOnBothSidesOfThePoint) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Magnitude matters as well as form: 1e400 overflows a double and 1e-400 would round to zero,
    // so both are refused, but 1e-310 is still representable.
    const Case cases[] = {
        {"0.05", true, 0.05},   {"-2.5", true, -2.5},  {"3", true, 3.0},       {"1e5", true, 1e5},
        {"1E-3", true, 1e-3},   {"2.5e+2", true, 250}, {"1e-310", true, 1e-310},  // subnormal
        {".5", false, 0},       {"5.", false, 0},      {"+1", false, 0},       {"", false, 0},
        {" 1", false, 0},       {"1 ", false, 0},      {"inf", false, 0},      {"nan", false, 0},
        {"0x1p3", false, 0},    {"1e", false, 0},      {"1e+", false, 0},      {"1e400", false, 0},    {"1e-400", false, 0},
        {"0.1x", false, 0},     {"1,5", false, 0},     {"-", false, 0},        {"--1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        double v = -99.0;
        EXPECT_EQ(parse_strict_decimal(c.text, v), c.ok);
        // The comparison is exact, so a parsed 0.05 must be the same double as the compiler's
        // literal.
        EXPECT_EQ(v, c.ok ? c.value : -99.0);
    }
}

}  // namespace
}  // namespace tarnwick
