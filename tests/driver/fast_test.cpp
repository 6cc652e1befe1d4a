// -fast: the golden runs with the vectorised kernels write on 3 and 8
// threads the bytes they write on one, and name the kernels they run; a
// build without the kernels refuses the option and writes nothing. (Their
// checkpoints: checkpoint_test.cpp; under MPI: mpi/mpi_run_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/sweep.hpp"
#include "golden_cases.hpp"
#include "kernels/batch_kernels.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

// The case with -fast and -threads, into a fresh folder named `label`.
RunResult run_fast(const GoldenCase& c, const std::string& label, int threads, fs::path& dir) {
    dir = fresh_dir(label);
    std::vector<std::string> words = c.options;
    for (const std::string& w : {std::string("-fast"), std::string("-threads"), std::to_string(threads),
                                 std::string("-od"), dir.string(), std::string("-o"), std::string("run")})
        words.push_back(w);
    words.push_back((golden_dir / c.input).string());
    return run_tarnwick(words, 20261221UL);
}

// Parts of a single cell, as for the golden runs on threads: each locus of a
// sweep can land on another thread, and each batch of terms is cut anew.
class FastThreads : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override { set_smallest_part(1); }
    void TearDown() override { set_smallest_part(0); }
};

TEST_P(FastThreads, ResultFilesOnAnyThreadsAreThoseOfOneThread) {
    if (fast_kernels() == nullptr) GTEST_SKIP() << "built without the vectorised kernels";
    const GoldenCase& c = GetParam();
    fs::path one;
    const RunResult first = run_fast(c, std::string("fast_") + c.name + "_1", 1, one);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find(std::string("-fast: the vectorised kernels for ") + fast_kernels()->name + "\n"),
              std::string::npos)
        << first.out;
    for (int threads : {3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        fs::path dir;
        const RunResult r = run_fast(c, std::string("fast_") + c.name + "_" + std::to_string(threads), threads, dir);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const char* suffix : golden_suffixes) {
            const fs::path expected = one / (std::string("run") + suffix);
            ASSERT_EQ(fs::exists(dir / (std::string("run") + suffix)), fs::exists(expected)) << suffix;
            if (fs::exists(expected)) {
                EXPECT_EQ(read_file(dir / (std::string("run") + suffix)), read_file(expected)) << suffix;
            }
        }
        EXPECT_EQ(r.out, first.out);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDataKind, FastThreads, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the build has no kernels, -fast ends the run before it writes a
// file, with one line; where it has them, the run goes on.
TEST(FastOption, RefusedByABuildWithoutTheKernels) {
    const GoldenCase c = golden_cases().front();
    fs::path dir;
    const RunResult r = run_fast(c, "fast_option", 1, dir);
    if (fast_kernels() != nullptr) {
        EXPECT_EQ(r.status, 0) << r.err;
        return;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Option -fast is not available: this build has no vectorised kernels (built without Highway, Debian "
              "libhwy-dev)\n");
    EXPECT_TRUE(fs::is_empty(dir)) << "a refused run wrote a file";
}

}  // namespace
}  // namespace tarnwick
