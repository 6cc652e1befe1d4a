// A small SNP matrix file whose counted allele is rare at half the loci, for
// the runs that check the jumps of -logit_freq which move the frequencies
// (checkpoints, MPI): 4 populations of 6 individuals, 6 loci, the allele
// seen once or twice (a pooled frequency of 1 or 2 in 48) at loci 1 to 3 and
// common at loci 4 to 6.
#pragma once

#include <fstream>
#include <string>

namespace tarnwick::testing_support {

inline void write_rare_snp_codes(const std::string& path) {
    std::ofstream data(path);
    for (int n = 0; n < 24; ++n) {
        const int pop = n / 6;
        const int rare[3] = {n == 0 ? 1 : 0, n == 7 ? 1 : 0, n == 13 || n == 19 ? 1 : 0};
        data << n % 6 + 1 << "\t" << pop + 1;
        for (int code : rare) data << "\t" << code;
        for (int k = 0; k < 3; ++k) data << "\t" << (n * 7 + k * 5 + pop) % 3;
        data << "\n";
    }
}

}  // namespace tarnwick::testing_support
