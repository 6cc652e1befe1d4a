// The program with a fuzzed list of discarded loci (-d) over a fixed small
// genotype file, on a tiny schedule.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"

using namespace tarnwick;

namespace {
const char genotype_file[] =
    "[loci]=4\n[populations]=2\n"
    "[pop]=1\n1 20 2 14 6\n2 18 3 5 5 8\n3 10 2 5 5\n4 12 2 6 6\n"
    "[pop]=2\n1 16 2 2 14\n2 20 3 10 0 10\n3 10 2 1 9\n4 12 2 11 1\n";
std::string input;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_console();
    input = fuzz::write_scratch("input.txt", reinterpret_cast<const uint8_t*>(genotype_file), sizeof genotype_file - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::run_tarnwick(input, {"-d", fuzz::write_scratch("discarded.txt", data, size)});
    return 0;
}
