// Fields and numbers read from text lines, whole-field and range-checked:
// the options of tarnwick-vcf, the tables it reads and the result tables it
// merges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A whole number within [low, high], read by the rule every program's
// options share (numbers/strict_number.hpp), into a long.
[[nodiscard]] bool parse_long(std::string_view field, long low, long high, long& value);

// The white-space separated fields of a line (spaces, tabs, a final '\r').
std::vector<std::string_view> fields_of(std::string_view line);

// The shortest decimal text that reads back as exactly `value`.
std::string shortest_text(double value);

}  // namespace tarnwick
