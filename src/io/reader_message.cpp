/*
 * Builds the one-line messages for faults in an input file and writes them out. The at_ functions
 * name a place, reader_message joins it to what was expected and found, and the report functions
 * print the result and return 1, so that a reader can return their value directly. Text taken from
 * the input passes through shown_field or excerpt first, which bound its length and escape
 * unprintable bytes.
 */
#include "io/reader_message.hpp"

#include <iostream>

#include "io/fields.hpp"

namespace tarnwick {

std::string at_population_locus(int population, int locus) {
    return at_population(population) + ", locus " + std::to_string(locus);
}

std::string at_population(int population) { return "Population " + std::to_string(population); }

std::string at_line(const std::string& file, long line) {
    if (file.empty()) return "Line " + std::to_string(line);
    return file + ", line " + std::to_string(line);
}

std::string at_file(const std::string& file) { return file; }

std::string at_end_of_file() { return "End of file"; }

std::string reader_message(const std::string& place, const std::string& expected, const std::string& found) {
    return place + ": " + expected + " expected, " + found + " found";
}

namespace {

constexpr std::size_t excerpt_length = 40;

bool is_printable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

std::string excerpt(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t k = 0;
    // Counted in characters shown, so an escaped byte takes four of the 40.
    for (; k < text.size(); ++k) {
        // Unsigned, because a byte from 0x80 up could be negative as a plain char, and c >> 4
        // would then index before the digits table.
        const auto c = static_cast<unsigned char>(text[k]);
        const std::size_t width = is_printable(c) ? 1 : 4;
        // An escape is never cut in half: after 38 plain characters a tab needs 4 more, 42 in all,
        // so the excerpt stops at 38.
        if (shown.size() + width > excerpt_length) break;
        if (is_printable(c)) {
            shown.push_back(static_cast<char>(c));
        } else {
            shown += "\\x";
            shown.push_back(digits[c >> 4]);
            shown.push_back(digits[c & 15]);
        }
    }
    // k falls short of the size only when the loop broke off; the mark comes on top of the 40.
    if (k < text.size()) shown += "\xE2\x80\xA6";  // "…" in UTF-8
    return shown;
}

std::string quoted_excerpt(std::string_view text) { return "\"" + excerpt(text) + "\""; }

std::string shown_field(std::string_view field) {
    // A number of 41 digits fails the length test, so it is quoted and shortened like a word.
    if (field.size() <= excerpt_length && looks_numeric(field)) return std::string(field);
    return quoted_excerpt(field);
}

std::string missing_locus_message(int population, int locus) {
    return "Could not find allele count for population " + std::to_string(population) + " at locus " +
           std::to_string(locus);
}

int report_input_fault(const std::string& message) {
    std::cout << message << '\n' << std::flush;
    return 1;
}

void write_warning(const std::string& text) { std::cerr << "warning: " << text << '\n' << std::flush; }

int report_input_fault_unterminated(const std::string& message) {
    std::cout << message << std::flush;
    return 1;
}

bool parse_count(std::string_view field, int low, int high, int& value) {
    int v = 0;
    // On failure `value` keeps what the caller had in it.
    if (parse_int(field, v) != number_status::ok || v < low || v > high) return false;
    value = v;
    return true;
}

std::string count_message(const std::string* field, const std::string& what, int low, int high,
                          const std::string& place) {
    const std::string expected = what + " from " + std::to_string(low) + " to " + std::to_string(high);
    // A null pointer and an empty field differ: the first reads "end of line", the second shows as
    // "".
    return reader_message(place, expected, field != nullptr ? shown_field(*field) : "end of line");
}

bool read_count(const std::vector<std::string>& fields, std::size_t k, const std::string& what, int low, int high,
                const std::string& place, int& value) {
    // The size test comes first, so fields[k] is not touched on a short line.
    if (k < fields.size() && parse_count(fields[k], low, high, value)) return true;
    report_input_fault(count_message(k < fields.size() ? &fields[k] : nullptr, what, low, high, place));
    return false;
}

}  // namespace tarnwick
