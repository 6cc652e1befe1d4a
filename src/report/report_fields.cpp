/*
 * Small text helpers for the report: splitting tab-separated lines, formatting and padding values
 * for output, and wording error messages.
 */
#include "report/report_fields.hpp"

#include <ostream>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnwick {

// The fields are views into the caller's line and last only as long as its text. Empty fields are
// kept: "a", two tabs and "b" give three fields, and an empty line gives one empty field.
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

// The precision counts significant digits, not decimals: 0.012345 at 3 gives 0.0123.
std::string format_number(double x, int precision) {
    if (std::isnan(x)) return "NA";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", precision, x);
    return buf;
}

int report_failure(std::ostream& err, const std::string& message) {
    err << "tarnwick-report: " << message << '\n';
    err.flush();
    return 1;
}

// Call it straight after the failed open, before another call can change errno.
std::string cannot_open_message(const std::string& file) {
    return file + ": cannot open (" + std::strerror(errno) + ")";
}

std::string read_error_message(const std::string& file) {
    return file + ": read error (" + std::strerror(errno) + ")";
}

std::string padded(const std::string& text, std::size_t width, bool left) {
    if (text.size() >= width) return text;
    const std::string pad(width - text.size(), ' ');
    return left ? text + pad : pad + text;
}

}  // namespace tarnwick
