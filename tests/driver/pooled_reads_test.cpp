// A whole run on pooled reads: read, sampled and written, the same bytes on
// one thread and on three.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sweep.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

// Four loci in three pools: a locus without reads in one pool, one whose
// reads all show the counted allele, one where it is rare.
const std::string pooled_reads =
    "Pooled reads of four loci in three populations\n"
    "[loci]=4\n"
    "[populations]=3\n"
    "[pools]=50 40 25\n"
    "[pop]=1\n1 32 12\n2 0 0\n3 20 20\n4 60 1\n"
    "[pop]=2\n1 28 20\n2 41 3\n3 18 17\n4 55 0\n"
    "[pop]=3\n1 30 2\n2 25 10\n3 22 22\n4 40 2\n";

const char* const result_suffixes[] = {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt", "_freq.txt", "_Verif.txt"};

// Every sweep split into parts of a single cell, so that each locus of a
// sweep can land on another thread.
class PooledReads : public ::testing::Test {
protected:
    void SetUp() override { set_smallest_part(1); }
    void TearDown() override { set_smallest_part(0); }
};

TEST_F(PooledReads, WholeRunGivesTheSameBytesOnOneThreadAndOnThree) {
    const fs::path input = fresh_dir("pooled_reads_input") / "pools.txt";
    write_file(input, pooled_reads);
    std::vector<fs::path> dirs;
    for (const int threads : {1, 3}) {
        const fs::path dir = fresh_dir("pooled_reads_" + std::to_string(threads));
        const RunResult r = run_tarnwick({"-n", "40", "-thin", "5", "-burn", "100", "-nbp", "3", "-pilot", "100",
                                          "-out_pilot", "-out_freq", "-threads", std::to_string(threads), "-od",
                                          dir.string(), "-o", "run", input.string()},
                                         20270103UL);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        dirs.push_back(dir);
    }
    for (const char* suffix : result_suffixes) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(files_in(dirs[0]), files_in(dirs[1]));
        EXPECT_EQ(read_file(dirs[0] / (std::string("run") + suffix)), read_file(dirs[1] / (std::string("run") + suffix)));
    }
    // The kind's files: a row of results per locus, no population
    // frequencies (integrated out with the counts), the reads in the check file.
    EXPECT_FALSE(fs::exists(dirs[0] / "run_freq.txt"));
    EXPECT_EQ(lines_of(read_file(dirs[0] / "run_fst.txt")).size(), 5u);
    const std::string check = read_file(dirs[0] / "run_Verif.txt");
    EXPECT_NE(check.find("Pop. 3 locus 4 :  40 2\n"), std::string::npos) << check;
}

}  // namespace
}  // namespace tarnwick
