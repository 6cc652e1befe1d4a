/*
 * Gives each sample of the population map a slot, so that the samples of one population sit side
 * by side, and links the input's sample order to those slots. All checks run before the layout is
 * built, which lets the later steps look names up without a test. Tallying uses the result to go
 * from an input sample to its slot and from there to its population.
 */
#include "vcf/sample_assignment.hpp"

#include <unordered_map>

#include "io/reader_message.hpp"

namespace tarnwick {

bool assign_samples(const PopulationMap& map, const std::string& map_file, const std::vector<std::string>& vcf_samples,
                    const std::string& vcf_file, SampleAssignment& a, std::string& error) {
    a = SampleAssignment{};
    std::unordered_map<std::string, int> vcf_index;
    for (std::size_t k = 0; k < vcf_samples.size(); ++k) vcf_index.emplace(vcf_samples[k], static_cast<int>(k));

    const MappedSample* first_absent = nullptr;
    int absent = 0;
    // The whole map is searched before failing, so the message can give the number of absent
    // samples. Passing this check also means that vcf_index.at below finds every name.
    for (const MappedSample& s : map.samples) {
        if (vcf_index.count(s.name) == 0) {
            if (!first_absent) first_absent = &s;
            ++absent;
        }
    }
    if (first_absent) {
        error = map_file + ", line " + std::to_string(first_absent->line) + ": sample '" + excerpt(first_absent->name) +
                "' is not in " + vcf_file;
        if (absent > 1) error += " (nor are " + std::to_string(absent - 1) + " more samples of the map)";
        return false;
    }

    const int J = static_cast<int>(map.population_names.size());
    a.samples_in_population.assign(J, 0);
    for (const MappedSample& s : map.samples) ++a.samples_in_population[s.population];
    for (int j = 0; j < J; ++j) {
        if (a.samples_in_population[j] == 0) {
            error = map_file + ": population '" + excerpt(map.population_names[j]) + "' has no sample";
            return false;
        }
    }

    // Each population's samples in one run of slots, in the order of the map.
    std::vector<int> first_slot(J, 0);
    // Running sums of the sizes: populations of 3, 2 and 4 samples start at slots 0, 3 and 5.
    for (int j = 1; j < J; ++j) first_slot[j] = first_slot[j - 1] + a.samples_in_population[j - 1];
    const std::size_t n = map.samples.size();
    a.slot_of_vcf_sample.assign(vcf_samples.size(), -1);
    a.population_of_slot.resize(n);
    a.individual_of_slot.resize(n);
    a.name_of_slot.resize(n);
    std::vector<int> placed(J, 0);
    for (const MappedSample& s : map.samples) {
        const int j = s.population;
        // The slot uses the count before the increment, the individual number the one after it.
        // With the sizes above, the second sample of population 1 gets slot 3 + 1 = 4 and number
        // 2.
        const int slot = first_slot[j] + placed[j]++;
        a.slot_of_vcf_sample[vcf_index.at(s.name)] = slot;
        a.population_of_slot[slot] = j;
        a.individual_of_slot[slot] = placed[j];
        a.name_of_slot[slot] = s.name;
    }
    // The difference cannot be negative when the map's names are unique, as read_population_map
    // ensures, since each was found in the input.
    a.left_out = static_cast<int>(vcf_samples.size() - map.samples.size());
    return true;
}

}  // namespace tarnwick
