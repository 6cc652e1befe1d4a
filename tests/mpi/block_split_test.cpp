// The split of the loci over the processes.
#include <gtest/gtest.h>

#include <vector>

#include "mpi/block_split.hpp"

namespace tarnwick {
namespace {

TEST(BlockSplit, BlocksHoldEqualSharesOfTheKeptLoci) {
    EXPECT_EQ(split_loci(std::vector<char>(6, 0), 3), (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(split_loci(std::vector<char>(7, 0), 2), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(split_loci(std::vector<char>(6, 0), 1), (std::vector<int>{0, 6}));
    // Discarded loci count for nothing: the kept ones are shared out.
    EXPECT_EQ(split_loci({0, 1, 1, 1, 0, 0, 0}, 2), (std::vector<int>{0, 5, 7}));
}

TEST(BlockSplit, TheFirstBlockHoldsLocusOneAndBlocksMayBeEmpty) {
    // Locus 1 discarded: the first block still holds it.
    EXPECT_EQ(split_loci({1, 0, 0}, 3), (std::vector<int>{0, 2, 3, 3}));
    EXPECT_EQ(split_loci({1, 1, 1}, 2), (std::vector<int>{0, 1, 3}));
    // Fewer loci than processes: every locus a block, the others empty.
    const std::vector<int> first = split_loci({0, 0}, 4);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 2);
    int single = 0;
    for (std::size_t r = 0; r + 1 < first.size(); ++r) {
        EXPECT_LE(first[r], first[r + 1]);
        single += first[r + 1] - first[r] == 1;
    }
    EXPECT_EQ(single, 2);
    EXPECT_EQ(split_loci({}, 2), (std::vector<int>{0, 0, 0}));
}

}  // namespace
}  // namespace tarnwick
