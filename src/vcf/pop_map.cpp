/*
 * Reads the population map line by line into a list of samples, each with the index of its
 * population. Two hash tables live only during the reading: one finds repeated samples, the other
 * turns a population name into its number. A failed read can leave the map partly filled, so it is
 * usable only when true is returned.
 */
#include "vcf/pop_map.hpp"

#include <fstream>
#include <string_view>
#include <unordered_map>

#include "io/reader_message.hpp"
#include "vcf/text_numbers.hpp"

namespace tarnwick {

bool read_population_map(const std::string& file_name, PopulationMap& map, std::string& error) {
    map = PopulationMap{};
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        error = "cannot open the population map " + file_name;
        return false;
    }
    std::unordered_map<std::string, long> line_of_sample;
    std::unordered_map<std::string, int> number_of_population;
    std::string line;
    long line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        const std::vector<std::string_view> fields = fields_of(line);
        // Emptiness is tested first because fields[0] exists only on a line with a field. Skipped
        // lines still count in line_number.
        if (fields.empty() || fields[0][0] == '#') continue;
        const std::string place = file_name + ", line " + std::to_string(line_number);
        if (fields.size() != 2) {
            error = place + ": 2 fields expected (sample name, population name), " + std::to_string(fields.size()) +
                    " found";
            return false;
        }
        const std::string sample(fields[0]);
        const std::string population(fields[1]);
        const auto [seen, inserted] = line_of_sample.emplace(sample, line_number);
        if (!inserted) {
            error = place + ": sample '" + excerpt(sample) + "' is listed twice (first on line " +
                    std::to_string(seen->second) + ")";
            return false;
        }
        // The number offered is the count of names so far, which is the index push_back gives a
        // new name; a known name keeps its old one. Lines naming north, south, north give 0, 1, 0.
        const auto [pop, is_new] =
            number_of_population.emplace(population, static_cast<int>(map.population_names.size()));
        if (is_new) map.population_names.push_back(population);
        map.samples.push_back(MappedSample{sample, pop->second, line_number});
    }
    if (in.bad()) {
        error = "cannot read the population map " + file_name;
        return false;
    }
    if (map.samples.empty()) {
        error = file_name + ": the population map lists no sample";
        return false;
    }
    return true;
}

}  // namespace tarnwick
