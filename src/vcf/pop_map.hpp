// The population map: which population each sample belongs to.
//
// Two white-space separated columns per line, sample name and population
// name, as vcftools and PLINK users keep them. Blank lines and lines whose
// first field starts with '#' are remarks. Populations are numbered from 1
// in the order in which they first appear.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

struct MappedSample {
    std::string name;
    int population = 0;  // 0-based
    long line = 0;       // line of the map, for messages
};

struct PopulationMap {
    std::vector<std::string> population_names;  // in order of first appearance
    std::vector<MappedSample> samples;          // in the order of the map
};

// Reads the map. Refuses a line that does not hold exactly two fields and a
// sample named twice, with a message naming the file and line.
[[nodiscard]] bool read_population_map(const std::string& file_name, PopulationMap& map, std::string& error);

}  // namespace tarnwick
