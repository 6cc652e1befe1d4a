#include "report/report_fields.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnwick {

bool parse_finite(std::string_view field, double& value) {
    if (!field.empty() && field[0] == '+') field.remove_prefix(1);
    if (field.empty()) return false;
    // Only digits, a point or a minus sign may start a number: this keeps
    // out the words inf and nan that from_chars would take.
    const std::size_t first = field[0] == '-' ? 1 : 0;
    if (first >= field.size() || !(std::isdigit(static_cast<unsigned char>(field[first])) || field[first] == '.')) {
        return false;
    }
    double x = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), x);
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(x)) return false;
    value = x;
    return true;
}

bool parse_integer(std::string_view field, long long& value) {
    if (!field.empty() && field[0] == '+') field.remove_prefix(1);
    if (field.empty()) return false;
    long long x = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), x);
    if (ec != std::errc() || end != field.data() + field.size()) return false;
    value = x;
    return true;
}

void split_tabs(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string format_number(double x, int precision) {
    if (std::isnan(x)) return "NA";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", precision, x);
    return buf;
}

std::string cannot_open_message(const std::string& file) {
    return file + ": cannot open (" + std::strerror(errno) + ")";
}

std::string read_error_message(const std::string& file) {
    return file + ": read error (" + std::strerror(errno) + ")";
}

}  // namespace tarnwick
