// The pools' frequencies of "_freq.txt" for pooled reads: the mean over the
// kept samples of each pool's y / 2n, seen from whole runs. Reads that pin a
// pool's count pin its printed frequency; runs of the same seed that keep
// one sample more add one frequency the reads allow to each pool's sum; a
// pool without reads is given a frequency, not a gap; threads change no
// byte.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sweep.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

// Three loci in three pools of 1, 50 and 20 individuals.
// - Pool 1 (two gene copies): reads of both alleles leave y = 1 alone
//   (locus 1); all reads of one allele leave y = 1 or 2 (locus 2); locus 3
//   has no reads there.
// - Pool 2: a million reads, 30 % of them of the counted allele, pin y = 30
//   of 100 at locus 1 (each neighbouring count is e^-236 times as likely by
//   the reads alone); loci 2 and 3 have ordinary depths.
// - Pool 3: ordinary depths, one locus with no read of the counted allele.
const char* const pooled_file =
    "Pooled reads: pinned, free and missing pools\n"
    "[loci]=3\n[populations]=3\n[pools]=1 50 20\n"
    "[pop]=1\n1 30 14\n2 12 12\n3 0 0\n"
    "[pop]=2\n1 1000000 300000\n2 25 9\n3 40 31\n"
    "[pop]=3\n1 20 5\n2 30 0\n3 18 10\n";

constexpr int I = 3;
constexpr int J = 3;
const int pool_size[J] = {1, 50, 20};
// Reads (depth, counted) of pool j at locus i, as in the file.
const int depth[J][I] = {{30, 12, 0}, {1000000, 25, 40}, {20, 30, 18}};
const int counted[J][I] = {{14, 12, 0}, {300000, 9, 31}, {5, 0, 10}};

struct FreqMatrix {
    std::string text;
    std::vector<std::vector<double>> value;  // [j][i]
};

// Runs the file with `kept` samples kept (-n one more: the last iteration
// of -n x -thin is not a kept one) on `threads` threads (0: the default) and
// reads its "_freq.txt".
FreqMatrix run_pooled(const std::string& label, int kept, int threads = 0) {
    const fs::path dir = fresh_dir(label);
    const fs::path input = dir / "pools.txt";
    write_file(input, pooled_file);
    std::vector<std::string> words = {"-n", std::to_string(kept + 1), "-thin", "2", "-burn", "50", "-nbp", "1",
                                      "-pilot", "20", "-out_freq", "-od", dir.string(), "-o", "run"};
    if (threads > 0) words.insert(words.end(), {"-threads", std::to_string(threads)});
    words.push_back(input.string());
    const RunResult r = run_tarnwick(words, 20270103UL);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    FreqMatrix m{read_file(dir / "run_freq.txt"), {}};
    const std::vector<std::string> lines = lines_of(m.text);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(1 + J)) << m.text;
    if (lines.size() != 1 + J) return m;
    EXPECT_EQ(lines[0], "    locus1 locus2 locus3 ");
    for (int j = 0; j < J; ++j) {
        std::istringstream row(lines[1 + j]);
        std::string name;
        row >> name;
        EXPECT_EQ(name, "pop" + std::to_string(j + 1));
        std::vector<double> v(I);
        for (double& x : v) row >> x;
        EXPECT_TRUE(row) << lines[1 + j];
        m.value.push_back(v);
    }
    return m;
}

// The counts y of pool j at locus i that its reads allow: at least one if
// some read shows the counted allele, at most 2n - 1 if some read shows the
// other.
bool allowed(int j, int i, int y) {
    const int copies = 2 * pool_size[j];
    if (y < 0 || y > copies) return false;
    if (counted[j][i] > 0 && y < 1) return false;
    if (depth[j][i] - counted[j][i] > 0 && y > copies - 1) return false;
    return true;
}

TEST(PoolFrequencies, ReadsThatPinACountPinItsFrequencyOnAnyThreads) {
    const FreqMatrix one = run_pooled("pool_freq_pinned", 30);
    ASSERT_EQ(one.value.size(), static_cast<std::size_t>(J));
    const std::vector<std::string> rows = lines_of(one.text);
    EXPECT_EQ(rows[1].substr(0, 9), "pop1 0.5 ");  // y = 1 of 2 at every sample
    EXPECT_EQ(rows[2].substr(0, 9), "pop2 0.3 ");  // y = 30 of 100
    // Every mean lies within the frequencies the reads allow.
    for (int j = 0; j < J; ++j)
        for (int i = 0; i < I; ++i) {
            if (depth[j][i] == 0) continue;
            const double copies = 2.0 * pool_size[j];
            double lo = 0.0, hi = 1.0;
            if (counted[j][i] > 0) lo = 1.0 / copies;
            if (depth[j][i] > counted[j][i]) hi = 1.0 - 1.0 / copies;
            EXPECT_GE(one.value[j][i], lo - 1e-6) << "pool " << j + 1 << ", locus " << i + 1;
            EXPECT_LE(one.value[j][i], hi + 1e-6) << "pool " << j + 1 << ", locus " << i + 1;
        }
    // The pool without reads gets a frequency strictly inside (0, 1).
    EXPECT_GT(one.value[0][2], 0.0);
    EXPECT_LT(one.value[0][2], 1.0);

    set_smallest_part(1);  // each locus of a sweep may land on another thread
    const FreqMatrix three = run_pooled("pool_freq_pinned_3", 30, 3);
    set_smallest_part(0);
    EXPECT_EQ(three.text, one.text);
}

// n F_n - (n - 1) F_(n-1) is what the n-th kept sample added: for a pool with
// reads a count it allows, over 2n; for the pool without reads a frequency in
// (0, 1). The runs share their first samples (same seed, same schedule up to
// the last kept iteration).
TEST(PoolFrequencies, EachKeptSampleAddsAFrequencyTheReadsAllow) {
    constexpr int last = 12;
    std::vector<std::vector<std::vector<double>>> sums;  // [n][j][i]: n F_n
    sums.push_back(std::vector<std::vector<double>>(J, std::vector<double>(I, 0.0)));
    for (int n = 1; n <= last; ++n) {
        const FreqMatrix m = run_pooled("pool_freq_kept_" + std::to_string(n), n);
        ASSERT_EQ(m.value.size(), static_cast<std::size_t>(J));
        std::vector<std::vector<double>> s = m.value;
        for (auto& row : s)
            for (double& x : row) x *= n;
        sums.push_back(s);
    }
    std::set<int> counts_seen;  // of pool 3 at locus 3, which the reads leave free
    for (int n = 1; n <= last; ++n) {
        for (int j = 0; j < J; ++j) {
            const double copies = 2.0 * pool_size[j];
            for (int i = 0; i < I; ++i) {
                SCOPED_TRACE("sample " + std::to_string(n) + ", pool " + std::to_string(j + 1) + ", locus " +
                             std::to_string(i + 1));
                const double added = sums[n][j][i] - sums[n - 1][j][i];
                // The printed means carry 6 digits: n F_n is known to 1e-5 here.
                if (depth[j][i] == 0) {
                    EXPECT_GT(added, 0.0);
                    EXPECT_LT(added, 1.0);
                    continue;
                }
                const double y = added * copies;
                const int nearest = static_cast<int>(std::lround(y));
                EXPECT_NEAR(y, nearest, 0.05);
                EXPECT_TRUE(allowed(j, i, nearest)) << "y = " << nearest;
                if (j == 2 && i == 2) counts_seen.insert(nearest);
            }
        }
    }
    // The chain moved the free pool's count: the runs did not just repeat one
    // state.
    EXPECT_GE(counts_seen.size(), 2u);
}

}  // namespace
}  // namespace tarnwick
