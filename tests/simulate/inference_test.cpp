// The sampler recovers what was simulated: for every data kind, loci under
// strong divergent selection get a high posterior probability, neutral loci
// a low one, and the population Fst estimates lie close to the simulated
// values. Fixed seeds for the simulation and the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_helpers.hpp"
#include "simulate_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

struct InferenceCase {
    const char* name;
    std::vector<std::string> simulate;  // after --kind; --output and --seed are added
    std::vector<std::string> chain;     // extra tarnwick options
    int populations;
    double fst;                         // simulated Fst of every population (the chain starts at 0.1)
    double fst_tolerance;               // on the mean over populations; twice that on each
    double min_mean_selected;           // lower bound of the mean prob of the selected loci
};

void PrintTo(const InferenceCase& c, std::ostream* os) { *os << c.name; }

// Locus number (from 1) -> selected, from the truth table.
std::vector<bool> selected_loci(const fs::path& truth) {
    std::vector<bool> selected;
    const auto rows = lines_of(read_file(truth));
    for (std::size_t k = 1; k < rows.size(); ++k) {
        std::istringstream row(rows[k]);
        int locus = 0, sel = 0;
        row >> locus >> sel;
        selected.push_back(sel == 1);
    }
    return selected;
}

// Mean of each trace column whose header starts with `prefix`.
std::vector<double> column_means(const fs::path& sel, const std::string& prefix) {
    const auto rows = lines_of(read_file(sel));
    std::istringstream header(rows.at(0));
    std::vector<int> columns;
    int column = 1;  // the iteration number has no header field
    for (std::string name; header >> name; ++column)
        if (name.rfind(prefix, 0) == 0) columns.push_back(column);
    std::vector<double> sums(columns.size(), 0.0);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::istringstream row(rows[r]);
        std::vector<double> fields;
        for (double x; row >> x;) fields.push_back(x);
        for (std::size_t c = 0; c < columns.size(); ++c) sums[c] += fields.at(columns[c]);
    }
    for (double& s : sums) s /= static_cast<double>(rows.size() - 1);
    return sums;
}

std::vector<double> mean_population_fst(const fs::path& sel) { return column_means(sel, "Fst"); }

class Inference : public ::testing::TestWithParam<InferenceCase> {};

TEST_P(Inference, SelectedLociStandOutAndFstIsRecovered) {
    const InferenceCase& c = GetParam();
    const fs::path dir = fresh_dir(std::string("inference_") + c.name);
    const std::string prefix = (dir / "data").string();

    std::vector<std::string> sim = {"--output", prefix, "--seed", "11"};
    sim.insert(sim.end(), c.simulate.begin(), c.simulate.end());
    sim.push_back("--fst");
    sim.push_back(std::to_string(c.fst));
    const RunResult simulated = testing_simulate::run_simulate(sim);
    ASSERT_EQ(simulated.status, 0) << simulated.err;

    std::vector<std::string> words = {"-n", "600", "-thin", "5", "-burn", "3000", "-nbp", "4", "-pilot", "500",
                                      "-od", dir.string()};
    words.insert(words.end(), c.chain.begin(), c.chain.end());
    words.push_back(prefix + ".txt");
    const RunResult r = run_tarnwick(words, 777);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::vector<bool> selected = selected_loci(prefix + "_truth.tsv");
    const auto rows = lines_of(read_file(dir / "data_fst.txt"));
    ASSERT_EQ(rows.size(), selected.size() + 1);
    double sums[2] = {0.0, 0.0}, lowest_selected = 1.0, highest_neutral = 0.0;
    int counts[2] = {0, 0};
    for (std::size_t k = 1; k < rows.size(); ++k) {
        std::istringstream row(rows[k]);
        int locus = 0;
        double prob = 0.0;
        row >> locus >> prob;
        const bool sel = selected[k - 1];
        sums[sel] += prob;
        ++counts[sel];
        if (sel) lowest_selected = std::min(lowest_selected, prob);
        else highest_neutral = std::max(highest_neutral, prob);
    }
    ASSERT_GT(counts[1], 0);
    std::printf("%s: mean prob selected %.3f (lowest %.3f), neutral %.3f (highest %.3f)\n", c.name,
                sums[1] / counts[1], lowest_selected, sums[0] / counts[0], highest_neutral);
    EXPECT_GT(sums[1] / counts[1], c.min_mean_selected);
    EXPECT_GT(sums[1] / counts[1], 3.0 * sums[0] / counts[0]);
    EXPECT_LT(sums[0] / counts[0], 0.12);
    EXPECT_LT(highest_neutral, 0.6);

    const std::vector<double> fst = mean_population_fst(dir / "data.sel");
    ASSERT_EQ(fst.size(), static_cast<std::size_t>(c.populations));
    // The mean over populations closely, each population more loosely: a
    // population's estimate rests on a few dozen loci.
    double mean = 0.0;
    for (std::size_t j = 0; j < fst.size(); ++j) {
        EXPECT_NEAR(fst[j], c.fst, 2.0 * c.fst_tolerance) << "population " << j + 1;
        mean += fst[j] / static_cast<double>(fst.size());
    }
    EXPECT_NEAR(mean, c.fst, c.fst_tolerance);
}

// Divergent selection with alpha 2 (a locus Fst near 0.45 where neutral
// loci have 0.1), which these sample sizes detect reliably. A locus enters
// the sampling run with the effect it reached in the pilot runs but without
// the flag that counts it, until a jump adds an effect; the burn-in is long
// enough for that to happen at every selected locus.
const std::vector<std::string> strong = {"--selected", "0.1", "--pos-share", "1", "--alpha-pos", "2"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ten (or eight) populations: a single locus tells a selected from a
// neutral one only across many populations.
INSTANTIATE_TEST_SUITE_P(
    EveryDataKind, Inference,
    ::testing::Values(
        InferenceCase{"codominant",
                      join({"--kind", "codominant", "--loci", "50", "--populations", "10", "--alleles", "2",
                            "--sample-size", "100"},
                           strong),
                      {}, 10, 0.05, 0.02, 0.5},
        InferenceCase{"dominant",
                      join({"--kind", "dominant", "--loci", "50", "--populations", "10", "--sample-size", "100"},
                           strong),
                      // Fis of dominant data moves by its prior alone: give it the simulated value.
                      {"-lb_fis", "0", "-hb_fis", "0.02"}, 10, 0.05, 0.025, 0.25},
        InferenceCase{"snp",
                      join({"--kind", "snp", "--loci", "40", "--populations", "8", "--sample-size", "30"}, strong),
                      {"-snp"}, 8, 0.05, 0.02, 0.5},
        InferenceCase{"intensity",
                      join({"--kind", "intensity", "--loci", "24", "--populations", "8", "--sample-size", "20"},
                           strong),
                      {}, 8, 0.1, 0.07, 0.4}),
    [](const auto& info) { return std::string(info.param.name); });

// Band intensities of common alleles simulated at Fis 0, under -logit_freq
// alone: from the fixed start (mu = delta = 0.2, Fis 0.5) such a chain
// settled at Fis 0.99 with the population Fst 1.8 times the truth on these
// data; the option warms up from that start and from the median bands and
// goes on from the better, and Fis stays near 0.
TEST(LogitFrequencies, BandIntensitiesAtFisZeroDoNotSettleAtFisOne) {
    const fs::path dir = fresh_dir("inference_logit_intensity_fis");
    const std::string prefix = (dir / "data").string();
    const std::vector<std::string> sim = {"--output", prefix, "--seed", "3", "--kind", "intensity", "--loci", "60",
                                          "--populations", "6", "--sample-size", "20", "--fst", "0.05",
                                          "--selected", "0", "--ancestral", "0.05:0.5"};
    const RunResult simulated = testing_simulate::run_simulate(sim);
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    const RunResult r = run_tarnwick({"-logit_freq", "-n", "100", "-thin", "10", "-burn", "2000", "-nbp", "5",
                                      "-pilot", "500", "-od", dir.string(), prefix + ".txt"},
                                     778);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    double fis = 0.0, fst = 0.0;
    for (double f : column_means(dir / "data.sel", "Fis")) fis += f / 6.0;
    for (double f : mean_population_fst(dir / "data.sel")) fst += f / 6.0;
    std::printf("band intensities, -logit_freq: Fis %.4f, Fst %.4f\n", fis, fst);
    EXPECT_LT(fis, 0.1);
    EXPECT_NEAR(fst, 0.05, 0.015);
}

}  // namespace
}  // namespace tarnwick
