// The bundled examples are what examples/make_examples.sh makes: running
// the script again gives the same bytes (exact on x86-64, no contraction),
// so a change to the simulation that alters its output shows here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "simulate_helpers.hpp"

namespace tarnwick {
namespace {

using testing_simulate::read_file;
using testing_simulate::ScratchDir;

TEST(SimulateExamples, MakeExamplesReproducesTheBundledFiles) {
    const std::string program = std::string(TARNWICK_BINARY_DIR) + "/tarnwick-simulate";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "tarnwick-simulate is not built at " << program;
    const std::string examples = std::string(TARNWICK_SOURCE_DIR) + "/examples";
    ScratchDir dir;
    // The script writes beside itself, so it runs from a copy.
    const std::string copy = "cp '" + examples + "/make_examples.sh' '" + dir.path() + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const std::string run = "'" + dir.path() + "/make_examples.sh' '" + program + "'";
    ASSERT_EQ(std::system(run.c_str()), 0);
    for (const char* name : {"codominant", "snps", "dominant", "snp_matrix", "intensity", "pool"}) {
        for (const char* suffix : {".txt", "_truth.tsv", "_pool_counts.txt"}) {
            if (std::string(suffix) == "_pool_counts.txt" && std::string(name) != "pool") continue;
            const std::string file = std::string(name) + suffix;
            SCOPED_TRACE(file);
            const std::string bundled = read_file(examples + "/" + file);
            ASSERT_FALSE(bundled.empty());
            EXPECT_TRUE(read_file(dir / file) == bundled) << "examples/" << file << " differs from the script's output";
        }
    }
}

}  // namespace
}  // namespace tarnwick
