// Golden result files: one short run per data kind with a fixed seed must
// reproduce the recorded files byte for byte. The arithmetic is exact on
// x86-64 with SSE and no contraction of multiply-adds, so any difference is
// a change of behaviour: an optimisation must leave these files unchanged,
// and a deliberate change records them again and says why.
//
// To record them again: TARNWICK_UPDATE_GOLDEN=1 ./test_driver --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sweep.hpp"
#include "golden_cases.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

// Runs the case, with -threads when `threads` is above 0, into a fresh
// folder named `label`.
RunResult run_case(const GoldenCase& c, const std::string& label, fs::path& dir, int threads) {
    dir = fresh_dir(label);
    std::vector<std::string> words = c.options;
    if (threads > 0) {
        words.push_back("-threads");
        words.push_back(std::to_string(threads));
    }
    for (const char* w : {"-od", "", "-o", "run"}) words.push_back(w);
    words[words.size() - 3] = dir.string();
    words.push_back((golden_dir / c.input).string());
    return run_tarnwick(words, 20261221UL);
}

void expect_recorded_files(const GoldenCase& c, const fs::path& dir, const RunResult& r) {
    expect_golden_files(c, dir);
    EXPECT_EQ(r.out, read_file(golden_dir / c.name / "console.txt"));
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, ResultFilesMatchByteForByte) {
    const GoldenCase& c = GetParam();
    fs::path dir;
    const RunResult r = run_case(c, std::string("golden_") + c.name, dir, 0);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const fs::path expected_dir = golden_dir / c.name;
    const bool update = std::getenv("TARNWICK_UPDATE_GOLDEN") != nullptr;
    if (!update) {
        expect_recorded_files(c, dir, r);
        return;
    }
    fs::create_directories(expected_dir);
    for (const char* suffix : golden_suffixes) {
        const fs::path produced = dir / (std::string("run") + suffix);
        const fs::path expected = expected_dir / (std::string("run") + suffix);
        SCOPED_TRACE(expected.string());
        if (fs::exists(produced)) {
            fs::copy_file(produced, expected, fs::copy_options::overwrite_existing);
        } else {
            fs::remove(expected);
        }
    }
    write_file(expected_dir / "console.txt", r.out);
}

INSTANTIATE_TEST_SUITE_P(EveryDataKind, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same runs on several threads give the recorded files byte for byte.
// These data sets have a handful of loci, so every sweep is split into parts
// of a single cell: each locus of a sweep can then land on another thread.
class GoldenThreads : public ::testing::TestWithParam<std::tuple<GoldenCase, int>> {
protected:
    void SetUp() override { set_smallest_part(1); }
    void TearDown() override { set_smallest_part(0); }
};

TEST_P(GoldenThreads, ResultFilesMatchTheOneThreadRecording) {
    const auto& [c, threads] = GetParam();
    fs::path dir;
    const RunResult r = run_case(c, "golden_threads_" + std::string(c.name) + "_" + std::to_string(threads), dir, threads);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_recorded_files(c, dir, r);
}

INSTANTIATE_TEST_SUITE_P(EveryDataKind, GoldenThreads,
                         ::testing::Combine(::testing::ValuesIn(golden_cases()), ::testing::Values(2, 3, 8)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_threads";
                         });

}  // namespace
}  // namespace tarnwick
