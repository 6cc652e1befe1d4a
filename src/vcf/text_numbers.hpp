// Numbers read from text fields, whole-field and range-checked: the options
// of tarnwick-vcf and the result tables it merges.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// A decimal number filling the whole field (sign, fraction, exponent), finite.
[[nodiscard]] bool parse_real(std::string_view field, double& value);

// A decimal integer filling the whole field, within [low, high].
[[nodiscard]] bool parse_long(std::string_view field, long low, long high, long& value);

// The shortest decimal text that reads back as exactly `value`.
std::string shortest_text(double value);

}  // namespace tarnwick
