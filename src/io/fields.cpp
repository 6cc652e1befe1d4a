/*
 * Cuts a line into fields and converts single fields to int or float, telling text that is no
 * number from a number too large for the type. A conversion counts only if it uses the field up to
 * its last character. is_plain_decimal converts nothing and just scans, so a caller can try it
 * first and turn to parse_float when it says false.
 */
#include "io/fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarnwick {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only these characters can make up a decimal number; checking them first
// keeps strtof from accepting "inf", "nan" or hexadecimal floats.
bool is_decimal_char(char c) { return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

}  // namespace

void split_fields(std::string_view line, std::vector<std::string_view>& fields, std::size_t limit) {
    fields.clear();
    std::size_t k = 0;
    const std::size_t n = line.size();
    while (k < n && fields.size() < limit) {
        while (k < n && is_blank(line[k])) ++k;
        const std::size_t start = k;
        while (k < n && !is_blank(line[k])) ++k;
        // Blanks at the end of the line leave k equal to start, so no empty field is added.
        if (k > start) fields.push_back(line.substr(start, k - start));
    }
}

bool is_blank_line(std::string_view line) {
    for (char c : line)
        if (!is_blank(c)) return false;
    return true;
}

number_status parse_int(std::string_view field, int& value) {
    const std::size_t sign = (!field.empty() && (field[0] == '+' || field[0] == '-')) ? 1 : 0;
    // A digit must follow the sign directly. Without this test "+-5" would lose its plus below and
    // be read as -5.
    if (field.size() <= sign || !is_digit(field[sign])) return number_status::not_a_number;
    // from_chars takes a leading '-' but not a '+'.
    if (field[0] == '+') field.remove_prefix(1);
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    // Text after the digits outranks overflow: "99999999999x" is not_a_number, while "99999999999"
    // is out_of_range. For "12x" the conversion has already stored 12, so value has meaning only
    // with ok.
    if (stop != end) {
        for (const char* c = stop; c != end; ++c)
            if (!is_digit(*c)) return number_status::not_a_number;
    }
    if (error == std::errc::result_out_of_range) return number_status::out_of_range;
    return error == std::errc() && stop == end ? number_status::ok : number_status::not_a_number;
}

number_status parse_float(std::string_view field, float& value) {
    if (field.empty()) return number_status::not_a_number;
    for (char c : field)
        if (!is_decimal_char(c)) return number_status::not_a_number;
    const std::string text(field);  // strtof needs the terminating zero
    char* stop = nullptr;
    const float v = std::strtof(text.c_str(), &stop);
    // The character test lets through forms such as "1-2", "1e" or "."; strtof stops early on
    // these.
    if (stop != text.c_str() + text.size()) return number_status::not_a_number;
    // strtof returns infinity on overflow, so "1e39" ends here with value untouched.
    if (std::isinf(v)) return number_status::out_of_range;
    value = v;
    return number_status::ok;
}

bool is_plain_decimal(std::string_view field) {
    std::size_t k = (!field.empty() && (field[0] == '+' || field[0] == '-')) ? 1 : 0;
    std::size_t whole_digits = 0;
    while (k < field.size() && is_digit(field[k])) ++k, ++whole_digits;
    std::size_t fraction_digits = 0;
    if (k < field.size() && field[k] == '.') {
        ++k;
        while (k < field.size() && is_digit(field[k])) ++k, ++fraction_digits;
    }
    // The largest whole part of 38 digits is just under 1e38, so it cannot overflow a float. ".5"
    // and "5." pass, "." has no digit and fails, and "1e5" fails because exponents are not
    // scanned.
    return k == field.size() && whole_digits + fraction_digits > 0 && whole_digits <= 38;
}

bool looks_numeric(std::string_view field) {
    int i = 0;
    float x = 0.0f;
    // Whole numbers are settled by parse_int, so the float conversion runs only for other fields,
    // such as "1.5".
    return parse_int(field, i) != number_status::not_a_number ||
           parse_float(field, x) != number_status::not_a_number;
}

}  // namespace tarnwick
