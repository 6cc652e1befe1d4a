#include "numbers/strict_number.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tarnwick {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from k; false when there is none.
bool digits(std::string_view text, std::size_t& k) {
    const std::size_t start = k;
    while (k < text.size() && is_digit(text[k])) ++k;
    return k > start;
}

// The grammar of a decimal, checked before any conversion so that the
// converter's own extensions (hexadecimal, "inf", a leading '+') never apply.
bool is_decimal_text(std::string_view text) {
    std::size_t k = 0;
    if (k < text.size() && text[k] == '-') ++k;
    if (!digits(text, k)) return false;
    if (k < text.size() && text[k] == '.') {
        ++k;
        if (!digits(text, k)) return false;
    }
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (!digits(text, k)) return false;
    }
    return k == text.size();
}

}  // namespace

bool parse_strict_integer(std::string_view text, long long low, long long high, long long& value) {
    std::size_t k = 0;
    if (k < text.size() && text[k] == '-') ++k;
    if (!digits(text, k) || k != text.size()) return false;
    long long x = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || end != text.data() + text.size() || x < low || x > high) return false;
    value = x;
    return true;
}

bool parse_strict_decimal(std::string_view text, double& value) {
    if (!is_decimal_text(text)) return false;
    double x = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) return false;
    value = x;
    return true;
}

}  // namespace tarnwick
