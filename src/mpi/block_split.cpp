/*
 * Counts the kept loci before each locus, then finds the block starts in one forward pass over
 * those counts.
 */
#include "mpi/block_split.hpp"

#include <algorithm>

namespace tarnwick {

std::vector<int> split_loci(const std::vector<char>& discarded, int ranks) {
    const int I = static_cast<int>(discarded.size());
    std::vector<long long> before(static_cast<std::size_t>(I) + 1, 0);
    for (int i = 0; i < I; ++i) before[i + 1] = before[i] + (discarded[i] ? 0 : 1);
    const long long total = before[I];
    std::vector<int> first(static_cast<std::size_t>(ranks) + 1, I);
    int i = 0;
    for (int r = 0; r < ranks; ++r) {
        // The first locus with before[i] * ranks >= r * total (no rounding).
        while (i < I && before[i] * ranks < r * total) ++i;
        first[r] = i;
    }
    // Matters only when no locus is kept: total 0 leaves these starts at 0, and block 0 would be
    // empty.
    for (int r = 1; r < ranks && I > 0; ++r) first[r] = std::max(first[r], 1);
    return first;
}

}  // namespace tarnwick
