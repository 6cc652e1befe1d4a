// The cost of a checkpoint: builds a chain state of generated data, then
// writes it as a checkpoint WRITES times (each one made from the state,
// checksummed, written under a temporary name, synced and renamed, as a run
// does) into FOLDER, and prints the size of one. Timed as a whole process
// with WRITES = 0 against WRITES = n, the difference over n is the time to
// write one checkpoint (bench/checkpoint_cost.sh).
//
// Usage: tarnwick_checkpoint_bench KIND LOCI POPULATIONS WRITES FOLDER
// KIND: codominant (2 alleles), dominant, snp (10 individuals a population)
// or intensity (10 individuals a population).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_states.hpp"
#include "driver/checkpoint.hpp"

int main(int argc, char** argv) {
    using namespace tarnwick;
    if (argc != 6) {
        std::fprintf(stderr, "Usage: %s KIND LOCI POPULATIONS WRITES FOLDER\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const int loci = std::atoi(argv[2]);
    const int pops = std::atoi(argv[3]);
    const int writes = std::atoi(argv[4]);
    ChainState s;
    if (kind == "codominant") {
        s = bench::genotype_state(loci, pops, 2);
    } else if (kind == "dominant") {
        s = bench::genotype_state(loci, pops, 0);
    } else if (kind == "snp" || kind == "intensity") {
        s = bench::matrix_state(loci, pops, 10, kind == "snp");
    } else {
        std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], argv[1]);
        return 2;
    }
    RunIdentity id;
    id.version = "bench";
    id.data_kind = kind_traits(s.kind).file_value;
    ChainProgress p;
    p.sum_squares.assign(static_cast<std::size_t>(s.I), 0.0);
    ResultLength files[result_file_count];
    const std::string path = std::string(argv[5]) + "/bench_checkpoint.bin";
    std::size_t size = 0;
    for (int k = 0; k < writes; ++k) {
        const std::string bytes = checkpoint_bytes(id, 1000, files, p, save_generators(), s);
        size = bytes.size();
        std::string error;
        if (!write_file_atomically(path, bytes, error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    if (writes > 0) {
        std::printf("%s %d loci %d populations: %zu bytes, %.1f bytes a locus\n", kind.c_str(), loci, pops, size,
                    static_cast<double>(size) / loci);
    }
    return 0;
}
