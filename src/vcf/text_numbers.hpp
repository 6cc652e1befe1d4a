// Numbers read from text fields, whole-field and range-checked: the options
// of tarnwick-vcf and the result tables it merges.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// A whole number within [low, high], read by the rule every program's
// options share (numbers/strict_number.hpp), into a long.
[[nodiscard]] bool parse_long(std::string_view field, long low, long high, long& value);

// The shortest decimal text that reads back as exactly `value`.
std::string shortest_text(double value);

}  // namespace tarnwick
