// The program on a fuzzed genotype file, on a tiny schedule: the data-kind
// scan, the reader of "[loci]", "[populations]" and "[pop]" sections, and a
// few iterations of the chain on whatever the reader accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"

using namespace tarnwick;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::run_tarnwick(fuzz::write_scratch("input.txt", data, size), {});
    return 0;
}
