// The split of the loci over the processes.
#include <gtest/gtest.h>

#include <vector>

#include "mpi/block_split.hpp"

namespace tarnwick {
namespace {

// A dominant state whose locus i has individuals[i] individuals in each of
// two populations.
ChainState state_with(const std::vector<int>& individuals) {
    ChainState s;
    s.I = static_cast<int>(individuals.size());
    s.J = 2;
    s.codominant = kind_dominant;
    s.pop.resize(2);
    for (auto& p : s.pop) {
        p.locus.resize(individuals.size());
        for (std::size_t i = 0; i < individuals.size(); ++i) p.locus[i].nb_ind = individuals[i];
    }
    s.discarded_loci.assign(individuals.size(), 0);
    return s;
}

TEST(BlockSplit, BlocksFollowTheWorkNotTheNumberOfLoci) {
    // One heavy locus (62 of the 98 cells' work) takes a block to itself,
    // the light ones share the other.
    ChainState s = state_with({30, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(split_loci(s, 2), (std::vector<int>{0, 1, 10}));
    s = state_with({1, 1, 1, 1, 1, 1});
    EXPECT_EQ(split_loci(s, 3), (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(split_loci(s, 1), (std::vector<int>{0, 6}));
}

TEST(BlockSplit, DiscardedLociWeighNothingAndBlocksMayBeEmpty) {
    ChainState s = state_with({1, 1, 1, 1});
    s.discarded_loci = {1, 1, 0, 0};
    EXPECT_EQ(split_loci(s, 2), (std::vector<int>{0, 3, 4}));
    // Fewer loci than processes: every locus a block, the others empty.
    s = state_with({1, 1});
    const std::vector<int> first = split_loci(s, 4);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 2);
    int single = 0;
    for (std::size_t r = 0; r + 1 < first.size(); ++r) {
        EXPECT_LE(first[r], first[r + 1]);
        single += first[r + 1] - first[r] == 1;
    }
    EXPECT_EQ(single, 2);
}

TEST(BlockSplit, CodominantLociWeighTheirAlleles) {
    ChainState s;
    s.I = 3;
    s.J = 1;
    s.codominant = kind_codominant;
    s.pop.resize(1);
    s.pop[0].locus.resize(3);
    s.pop[0].locus[0].nb_alleles = 10;
    s.pop[0].locus[1].nb_alleles = 2;
    s.pop[0].locus[2].nb_alleles = 2;
    s.discarded_loci.assign(3, 0);
    EXPECT_EQ(locus_work(s, 0), 11);
    EXPECT_EQ(split_loci(s, 2), (std::vector<int>{0, 1, 3}));
}

}  // namespace
}  // namespace tarnwick
