// -threads on data sets large enough that the sweeps split at their usual
// part size: for every data kind, runs on 1, 2, 3, 8 threads and on every
// core (-threads 0) write the same bytes to every result file and to the
// console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_helpers.hpp"
#include "simulate_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

struct ThreadsCase {
    const char* name;
    std::vector<std::string> simulate;  // after --output and --seed
    std::vector<std::string> chain;     // extra tarnwick options
};

void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }

class Threads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(Threads, EveryCountWritesTheOneThreadBytes) {
    const ThreadsCase& c = GetParam();
    const fs::path dir = fresh_dir(std::string("threads_") + c.name);
    const std::string prefix = (dir / "data").string();
    std::vector<std::string> sim = {"--output", prefix, "--seed", "5"};
    sim.insert(sim.end(), c.simulate.begin(), c.simulate.end());
    const RunResult simulated = testing_simulate::run_simulate(sim);
    ASSERT_EQ(simulated.status, 0) << simulated.err;

    const char* const suffixes[] = {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt", "_freq.txt"};
    std::vector<std::string> first;
    std::string first_console;
    for (const char* threads : {"1", "2", "3", "8", "0"}) {
        SCOPED_TRACE(std::string("-threads ") + threads);
        const fs::path run_dir = dir / (std::string("t") + threads);
        fs::create_directories(run_dir);
        std::vector<std::string> words = {"-n", "6", "-thin", "5", "-burn", "30", "-nbp", "2", "-pilot", "10",
                                          "-out_pilot", "-out_freq", "-threads", threads,
                                          "-od", run_dir.string(), "-o", "run"};
        words.insert(words.end(), c.chain.begin(), c.chain.end());
        words.push_back(prefix + ".txt");
        const RunResult r = run_tarnwick(words, 31);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::string> files;
        for (const char* suffix : suffixes) {
            const fs::path p = run_dir / (std::string("run") + suffix);
            files.push_back(fs::exists(p) ? read_file(p) : std::string("(none)"));
        }
        if (first.empty()) {
            first = files;
            first_console = r.out;
            continue;
        }
        for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(files[k], first[k]) << suffixes[k];
        EXPECT_EQ(r.out, first_console);
    }
}

// Sizes chosen so that every sweep is cut into several parts of the usual
// size, the SNP moves of Fis run side by side, and a run stays short.
INSTANTIATE_TEST_SUITE_P(
    EveryDataKind, Threads,
    ::testing::Values(
        ThreadsCase{"codominant", {"--kind", "codominant", "--loci", "600", "--populations", "4", "--alleles", "3"}, {}},
        ThreadsCase{"codominant_fstat", {"--kind", "codominant", "--loci", "600", "--populations", "4"}, {"-fstat"}},
        ThreadsCase{"dominant", {"--kind", "dominant", "--loci", "600", "--populations", "4"}, {}},
        ThreadsCase{"snp", {"--kind", "snp", "--loci", "600", "--populations", "4", "--sample-size", "10"}, {"-snp"}},
        ThreadsCase{"intensity", {"--kind", "intensity", "--loci", "300", "--populations", "4", "--sample-size", "10"},
                    {}},
        // The population frequencies moved on the logit scale.
        ThreadsCase{"dominant_logit_freq", {"--kind", "dominant", "--loci", "600", "--populations", "4"},
                    {"-logit_freq"}},
        ThreadsCase{"snp_logit_freq", {"--kind", "snp", "--loci", "600", "--populations", "4", "--sample-size", "10"},
                    {"-snp", "-logit_freq"}},
        ThreadsCase{"intensity_logit_freq",
                    {"--kind", "intensity", "--loci", "300", "--populations", "4", "--sample-size", "10"},
                    {"-logit_freq"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
