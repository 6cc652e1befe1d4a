// The trace's logL for band intensities is the log-likelihood of the state
// on that row, not a running total the moves of f and of the frequencies
// leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "driver/anyoption.hpp"
#include "driver/chain.hpp"
#include "driver/command_line.hpp"
#include "model/intensity_likelihood.hpp"
#include "io/matrix_reader.hpp"
#include "random/mtrand.hpp"
#include "run_helpers.hpp"
#include "engine/test_engine.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

// Every individual's term computed from the parameters, summed over the
// loci, the populations and the individuals in that order.
double full_loglikelihood(const ChainState& s) {
    double sum = 0.0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        for (int j = 0; j < s.J; ++j) {
            const IntensityCell c = intensity_cell(s, i, j);
            for (float x : s.pop[j].locus[i].intensity) sum += intensity_loglikelihood(c, x);
        }
    }
    return sum;
}

TEST(TraceLogL, BandIntensityRowsShowTheLogLikelihoodOfTheirState) {
    const fs::path dir = fresh_dir("trace_logl");
    const std::string input = std::string(TARNWICK_TEST_DATA) + "/golden/intensity.txt";
    // Every iteration but the first is kept, so the last row is the final state.
    std::vector<std::string> words = {"tarnwick", "-n", "300", "-thin", "1", "-burn", "0", "-nbp", "1", "-pilot", "50",
                                      "-od", dir.string(), "-o", "run", input};
    std::vector<char*> argv = argv_of(words);
    AnyOption opt;
    ChainState s;
    RunOptions o;
    ASSERT_TRUE(read_command_line(static_cast<int>(words.size()), argv.data(), opt, s, o).proceed);
    s.kind = DataKind::band_intensity;
    testing::internal::CaptureStdout();
    ASSERT_EQ(read_input_intensity(s, input, o.output_name("_Verif.txt")), 0);
    std::fill(s.discarded_loci.begin(), s.discarded_loci.end(), 0);
    ResultFiles files;
    files.sel_name = o.output_name(".sel");
    files.fst_name = o.output_name("_fst.txt");
    files.acc_name = o.output_name("_AccRte.txt");
    files.sel.open(files.sel_name);
    files.fst.open(files.fst_name);
    files.acc.open(files.acc_name);
    randgen.seed(20261221UL);
    const int status = run_chain(s, serial_engine(), o, files);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);

    const std::vector<std::string> rows = lines_of(read_file(dir / "run.sel"));
    ASSERT_EQ(rows.size(), 300u);  // the header and iterations 1 to 299
    std::istringstream last(rows.back());
    std::string iteration, logl;
    last >> iteration >> logl;
    EXPECT_EQ(iteration, "299");
    std::ostringstream expected;
    expected << std::setprecision(8) << full_loglikelihood(s);
    EXPECT_EQ(logl, expected.str());
}

}  // namespace
}  // namespace tarnwick
