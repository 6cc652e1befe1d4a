// Numbers given on a command line or in a companion program's tables, read
// by one rule everywhere: the whole text is the number, written as
//   integer:  [-]digits
//   decimal:  [-]digits[.digits][(e|E)[+|-]digits]
// No blank before or after, no '+' sign, no leading or trailing point, no
// hexadecimal form, no words such as "inf" or "nan". A decimal beyond the
// double range, or so small that it would read as 0, is refused too: either
// is a slip, not a setting.
#pragma once

#include <string_view>

namespace tarnwick {

// The whole text an integer of the form above, within [low, high].
[[nodiscard]] bool parse_strict_integer(std::string_view text, long long low, long long high, long long& value);

// The whole text a finite decimal number of the form above.
[[nodiscard]] bool parse_strict_decimal(std::string_view text, double& value);

}  // namespace tarnwick
