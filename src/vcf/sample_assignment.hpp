// The samples of a VCF file matched with the population map.
//
// Kept samples are laid out population by population, each population's in
// the order of the map: that layout numbers the individuals of the SNP
// matrix (1.. within each population) and orders its lines.
#pragma once

#include <string>
#include <vector>

#include "vcf/pop_map.hpp"

namespace tarnwick {

struct SampleAssignment {
    // Per VCF sample (header order): its slot in the layout, or -1 when the
    // map does not list it.
    std::vector<int> slot_of_vcf_sample;
    // Per slot: population (0-based), individual number within it (from 1),
    // sample name.
    std::vector<int> population_of_slot;
    std::vector<int> individual_of_slot;
    std::vector<std::string> name_of_slot;
    // Per population: number of samples.
    std::vector<int> samples_in_population;
    int left_out = 0;  // samples of the VCF that the map does not list
};

// Matches the map with the VCF's sample names. A sample of the map that the
// VCF lacks is an error naming it (and how many more are lacking); so is a
// population left without a sample.
[[nodiscard]] bool assign_samples(const PopulationMap& map, const std::string& map_file,
                                  const std::vector<std::string>& vcf_samples, const std::string& vcf_file,
                                  SampleAssignment& assignment, std::string& error);

}  // namespace tarnwick
