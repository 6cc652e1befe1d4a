// Fields of a text line and the numbers they hold.
//
// Both input files separate their numbers by blanks. A carriage return
// counts as a blank, so a file written with Windows line ends reads exactly
// like the same file with Unix ones.
#pragma once

#include <string_view>
#include <vector>

namespace tarnwick {

// Replaces `fields` with the blank-separated fields of `line`, which must
// outlive them; with `limit`, with its first `limit` fields at most.
void split_fields(std::string_view line, std::vector<std::string_view>& fields,
                  std::size_t limit = static_cast<std::size_t>(-1));

// True when the line holds nothing but blanks.
bool is_blank_line(std::string_view line);

enum class number_status { ok, not_a_number, out_of_range };

// A decimal integer with an optional sign, filling the whole field.
// out_of_range when it does not fit in an int.
[[nodiscard]] number_status parse_int(std::string_view field, int& value);

// A decimal number (optional sign, fraction and exponent), filling the whole
// field, rounded once to the nearest float. Words such as "inf" or "nan" and
// hexadecimal forms are not numbers; a value beyond the float range is
// out_of_range (a value too small to be told from 0 reads as 0 or as a
// subnormal, as the conversion gives it).
[[nodiscard]] number_status parse_float(std::string_view field, float& value);

// True for a field that parse_float reads as a number for certain, told by
// its characters alone: an optional sign, digits with at most one point
// among or around them, and at most 38 digits before it (below the float
// range's bound of 3.4e38). A cheap first look at a value, where only
// whether it is one matters; false says nothing.
bool is_plain_decimal(std::string_view field);

// True when the field reads as a number in the sense of parse_float or
// parse_int, whether or not it is in range: the messages show such fields
// as they are and quote every other one.
bool looks_numeric(std::string_view field);

}  // namespace tarnwick
