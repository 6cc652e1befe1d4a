// Splitting lines into fields and reading numbers from them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "io/fields.hpp"

namespace tarnwick {
namespace {

TEST(Fields, SplitAtSpacesTabsAndCarriageReturns) {
    std::vector<std::string_view> fields;
    // The run of tab and two spaces between the fields must yield no empty fields, and the final
    // \r, as left by a CRLF line end, must not stick to "x".
    split_fields(" 1\t 2.5  x\r", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"1", "2.5", "x"}));
    // The vector still holds three fields from the call above, so finding it empty also shows that
    // split_fields drops old contents.
    split_fields(" \t\r", fields);
    EXPECT_TRUE(fields.empty());
    EXPECT_TRUE(is_blank_line(" \t\r"));
    EXPECT_FALSE(is_blank_line(" . "));
}

TEST(Fields, IntegersMustFillTheFieldAndFitInInt) {
    struct int_case {
        const char* field;
        number_status status;
        int value;
    };
    // Both ends of the int range are accepted and one step past either is out_of_range. Form is
    // judged before size: "99999999999x" is too big for an int but counts as not_a_number because
    // of its last character. The lowest int is written as a difference since 2147483648 alone does
    // not fit in int.
    const int_case cases[] = {
        {"7", number_status::ok, 7},
        {"+7", number_status::ok, 7},
        {"-0", number_status::ok, 0},
        {"007", number_status::ok, 7},
        {"2147483647", number_status::ok, 2147483647},
        {"-2147483648", number_status::ok, -2147483647 - 1},
        {"2147483648", number_status::out_of_range, 0},
        {"-2147483649", number_status::out_of_range, 0},
        {"99999999999999999999", number_status::out_of_range, 0},
        {"", number_status::not_a_number, 0},
        {"+", number_status::not_a_number, 0},
        {"+-5", number_status::not_a_number, 0},
        {"--5", number_status::not_a_number, 0},
        {"12abc", number_status::not_a_number, 0},
        {"99999999999x", number_status::not_a_number, 0},
        {"3.0", number_status::not_a_number, 0},
    };
    for (const int_case& c : cases) {
        SCOPED_TRACE(std::string("field \"") + c.field + "\"");
        int value = 0;
        EXPECT_EQ(parse_int(c.field, value), c.status);
        // On failure only the status is checked; the 0 in those rows is a filler.
        if (c.status == number_status::ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(Fields, DecimalNumbersRoundOnceToFloat) {
    struct float_case {
        const char* field;
        number_status status;
        float value;
    };
    // 1 + 3 * 2^-24 lies halfway between two floats; the field is just
    // below it, so the nearest float is 1 + 2^-23. Reading through double
    // would land on the halfway point and round to even, 1 + 2^-22.
    const float below_halfway = 1.0f + std::ldexp(1.0f, -23);
    // Too small and too large differ: 1e-50 rounds to 0 and is ok, while 1e39 exceeds the largest
    // float, about 3.4e38. Forms that strtof would take, such as "inf", "nan" and "0x1p3", are
    // refused.
    const float_case cases[] = {
        {"6e-1", number_status::ok, 0.6f},
        {".5", number_status::ok, 0.5f},
        {"5.", number_status::ok, 5.0f},
        {"-2.5E+1", number_status::ok, -25.0f},
        {"1.000000178813934326171874", number_status::ok, below_halfway},
        {"1e-50", number_status::ok, 0.0f},
        {"1e39", number_status::out_of_range, 0.0f},
        {"-1e39", number_status::out_of_range, 0.0f},
        {"inf", number_status::not_a_number, 0.0f},
        {"nan", number_status::not_a_number, 0.0f},
        {"0x1p3", number_status::not_a_number, 0.0f},
        {"1e", number_status::not_a_number, 0.0f},
        {".", number_status::not_a_number, 0.0f},
        {"1,5", number_status::not_a_number, 0.0f},
    };
    for (const float_case& c : cases) {
        SCOPED_TRACE(std::string("field \"") + c.field + "\"");
        // No row expects -7, so an ok status without a stored value fails, even for 1e-50, which
        // expects 0.
        float value = -7.0f;
        EXPECT_EQ(parse_float(c.field, value), c.status);
        if (c.status == number_status::ok) {
            // The comparison is exact, as a tolerance would hide the one-step rounding error that
            // the below_halfway row looks for.
            EXPECT_EQ(value, c.value);
        }
    }
}

// The cheap first look at a value may only say yes where parse_float reads
// a number: checked on the edges of its rule, and on every case above.
TEST(Fields, PlainDecimalsAreNumbersForCertain) {
    struct plain_case {
        std::string field;
        bool plain;
    };
    const plain_case cases[] = {
        {"0", true},
        {"-0.731", true},
        {"+.5", true},
        {"5.", true},
        {std::string(38, '9'), true},           // 1e38 - 1, below the float range's bound
        {std::string(38, '9') + ".9", true},
        {std::string(39, '9'), false},          // 1e39: beyond it
        {"-" + std::string(39, '9'), false},
        {"", false},
        {"-", false},
        {".", false},
        {"1.2.3", false},
        {"6e-1", false},                        // left to parse_float
        {"1-", false},
        {"inf", false},
    };
    for (const plain_case& c : cases) {
        SCOPED_TRACE("field \"" + c.field + "\"");
        EXPECT_EQ(is_plain_decimal(c.field), c.plain);
        float value = 0.0f;
        if (c.plain) {
            EXPECT_EQ(parse_float(c.field, value), number_status::ok);
        }
    }
}

}  // namespace
}  // namespace tarnwick
