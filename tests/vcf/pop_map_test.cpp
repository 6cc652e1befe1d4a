// The population map and its match with the samples of a VCF file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcf/pop_map.hpp"
#include "vcf/sample_assignment.hpp"
#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

using vcf_test::fresh_dir;
using vcf_test::write_file;

// Remarks, a blank line, tabs, several blanks and a Windows line end; the
// populations appear in the order east, west, north.
const char* const map_text =
    "# sample population\n"
    "e1\teast\n"
    "w1   west\r\n"
    "\n"
    "e2 east\n"
    "n1 north\n"
    "w2 west\n";

TEST(PopulationMap, PopulationsNumberedInOrderOfFirstAppearance) {
    const auto dir = fresh_dir("map_order");
    write_file(dir / "map.txt", map_text);
    PopulationMap map;
    std::string error;
    ASSERT_TRUE(read_population_map((dir / "map.txt").string(), map, error)) << error;
    // In map_text the line of w1 ends in \r\n and that of w2 in \n. Were the \r kept, "west\r" and
    // "west" would be two populations and this list would have four names.
    EXPECT_EQ(map.population_names, (std::vector<std::string>{"east", "west", "north"}));
    ASSERT_EQ(map.samples.size(), 5u);
    const std::vector<std::string> names = {"e1", "w1", "e2", "n1", "w2"};
    const std::vector<int> pops = {0, 1, 0, 2, 1};
    const std::vector<long> lines = {2, 3, 5, 6, 7};
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(map.samples[k].name, names[k]);
        EXPECT_EQ(map.samples[k].population, pops[k]);
        EXPECT_EQ(map.samples[k].line, lines[k]);
    }
}

TEST(PopulationMap, RefusalsNameTheFileAndLine) {
    const auto dir = fresh_dir("map_refusals");
    const std::string file = (dir / "map.txt").string();
    // In the first case sample a is refused although its second line gives another population. The
    // last message has no line number, as no single line is to blame.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"a p1\nb p2\na p2\n", file + ", line 3: sample 'a' is listed twice (first on line 1)"},
        {"a p1\nb p2 extra\n", file + ", line 2: 2 fields expected (sample name, population name), 3 found"},
        {"a\n", file + ", line 1: 2 fields expected (sample name, population name), 1 found"},
        {"# nothing but a remark\n\n", file + ": the population map lists no sample"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(file, c.text);
        PopulationMap map;
        std::string error;
        EXPECT_FALSE(read_population_map(file, map, error));
        EXPECT_EQ(error, c.message);
    }
    PopulationMap map;
    std::string error;
    EXPECT_FALSE(read_population_map((dir / "absent.txt").string(), map, error));
    EXPECT_EQ(error, "cannot open the population map " + (dir / "absent.txt").string());
}

// Each sample holds its name, the index of its population from 0, and its line in the map, which
// the refusals below quote.
PopulationMap three_populations() {
    PopulationMap map;
    map.population_names = {"east", "west", "north"};
    map.samples = {{"e1", 0, 1}, {"w1", 1, 2}, {"e2", 0, 3}, {"n1", 2, 4}, {"w2", 1, 5}};
    return map;
}

// The layout is population by population, each in the order of the map,
// whatever the order of the VCF; samples the map lacks get no slot.
TEST(SampleAssignment, LayoutFollowsThePopulationsAndTheMap) {
    const std::vector<std::string> vcf = {"w2", "x", "n1", "e2", "w1", "e1", "y"};
    SampleAssignment a;
    std::string error;
    ASSERT_TRUE(assign_samples(three_populations(), "map.txt", vcf, "in.vcf", a, error)) << error;
    EXPECT_EQ(a.name_of_slot, (std::vector<std::string>{"e1", "e2", "w1", "w2", "n1"}));
    EXPECT_EQ(a.population_of_slot, (std::vector<int>{0, 0, 1, 1, 2}));
    // Individuals are numbered from 1 within their population, while populations and slots count
    // from 0.
    EXPECT_EQ(a.individual_of_slot, (std::vector<int>{1, 2, 1, 2, 1}));
    // Indexed by the sample's place in the VCF: w2 comes first there but has slot 3, after e1, e2
    // and w1. The -1 entries are x and y, the two counted in left_out.
    EXPECT_EQ(a.slot_of_vcf_sample, (std::vector<int>{3, -1, 4, 1, 2, 0, -1}));
    EXPECT_EQ(a.samples_in_population, (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(a.left_out, 2);
}

// Unlike extra samples in the VCF, a sample of the map that the VCF lacks is an error. The second
// call lacks w1, e2 and n1: the first in map order is named and the other two are counted. Since
// error is reused, that call must replace the earlier text.
TEST(SampleAssignment, SampleOfTheMapMissingFromTheVcfIsNamed) {
    SampleAssignment a;
    std::string error;
    EXPECT_FALSE(assign_samples(three_populations(), "map.txt", {"e1", "e2", "w1", "w2"}, "in.vcf", a, error));
    EXPECT_EQ(error, "map.txt, line 4: sample 'n1' is not in in.vcf");
    EXPECT_FALSE(assign_samples(three_populations(), "map.txt", {"e1", "w2"}, "in.vcf", a, error));
    EXPECT_EQ(error, "map.txt, line 2: sample 'w1' is not in in.vcf (nor are 2 more samples of the map)");
}

// The map is built by hand because a line of a map file names a population only together with a
// sample. e1 is in the VCF, so the empty population is the one reason to refuse.
TEST(SampleAssignment, PopulationWithoutSampleIsRefused) {
    PopulationMap map;
    map.population_names = {"east", "empty"};
    map.samples = {{"e1", 0, 1}};
    SampleAssignment a;
    std::string error;
    EXPECT_FALSE(assign_samples(map, "map.txt", {"e1"}, "in.vcf", a, error));
    EXPECT_EQ(error, "map.txt: population 'empty' has no sample");
}

}  // namespace
}  // namespace tarnwick
