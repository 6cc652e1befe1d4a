/*
 * Splits lines into fields and converts numbers from and to text, leaving the strict reading of
 * integers to numbers/strict_number.hpp.
 */
#include "vcf/text_numbers.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "numbers/strict_number.hpp"

namespace tarnwick {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// The views point into the caller's text, which must outlive them. Runs of blanks make no empty
// field: "a\t\tb" gives two fields, a blank line none.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_blank(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !is_blank(line[at])) ++at;
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// On failure value keeps what it held.
bool parse_long(std::string_view field, long low, long high, long& value) {
    long long x = 0;
    if (!parse_strict_integer(field, low, high, x)) return false;
    // The cast loses nothing, because x already lies between two long bounds.
    value = static_cast<long>(x);
    return true;
}

std::string shortest_text(double value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "nan";  // 64 characters always suffice for a double
    return std::string(buf, end);
}

}  // namespace tarnwick
