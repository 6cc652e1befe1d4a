#include "mpi/block_split.hpp"

#include <algorithm>

namespace tarnwick {

long long locus_work(const ChainState& s, int i) {
    if (s.discarded_loci[i]) return 0;
    long long work = 0;
    for (int j = 0; j < s.J; ++j) {
        const locus_data& r = s.pop[j].locus[i];
        work += 1 + (is_codominant(s) ? r.nb_alleles : r.nb_ind);
    }
    return work;
}

std::vector<int> split_loci(const ChainState& s, int ranks) {
    std::vector<long long> before(static_cast<std::size_t>(s.I) + 1, 0);
    for (int i = 0; i < s.I; ++i) before[i + 1] = before[i] + locus_work(s, i);
    const long long total = before[s.I];
    std::vector<int> first(static_cast<std::size_t>(ranks) + 1, s.I);
    int i = 0;
    for (int r = 0; r < ranks; ++r) {
        // The first locus with before[i] * ranks >= r * total (no rounding).
        while (i < s.I && before[i] * ranks < r * total) ++i;
        first[r] = i;
    }
    // The first process holds the first locus: it writes the acceptance
    // rates, which are those of locus 1.
    for (int r = 1; r < ranks && s.I > 0; ++r) first[r] = std::max(first[r], 1);
    return first;
}

}  // namespace tarnwick
