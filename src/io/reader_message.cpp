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

std::string shown_field(std::string_view field) {
    if (looks_numeric(field)) return std::string(field);
    return "\"" + std::string(field) + "\"";
}

std::string missing_locus_message(int population, int locus) {
    return "Could not find allele count for population " + std::to_string(population) + " at locus " +
           std::to_string(locus);
}

int report_input_fault(const std::string& message) {
    std::cout << message << '\n' << std::flush;
    return 1;
}

int report_input_fault_unterminated(const std::string& message) {
    std::cout << message << std::flush;
    return 1;
}

bool read_count(const std::vector<std::string_view>& fields, std::size_t k, const std::string& what, int low,
                int high, const std::string& place, int& value) {
    int v = 0;
    if (k < fields.size() && parse_int(fields[k], v) == number_status::ok && v >= low && v <= high) {
        value = v;
        return true;
    }
    const std::string expected = what + " from " + std::to_string(low) + " to " + std::to_string(high);
    report_input_fault(reader_message(place, expected, k < fields.size() ? shown_field(fields[k]) : "end of line"));
    return false;
}

}  // namespace tarnwick
