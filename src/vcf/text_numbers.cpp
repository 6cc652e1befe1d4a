#include "vcf/text_numbers.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "numbers/strict_number.hpp"

namespace tarnwick {

bool parse_long(std::string_view field, long low, long high, long& value) {
    long long x = 0;
    if (!parse_strict_integer(field, low, high, x)) return false;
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
