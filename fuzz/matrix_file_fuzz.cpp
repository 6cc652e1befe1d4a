// The program on a fuzzed matrix file (band intensities, or SNP codes with
// -snp), on a tiny schedule. The first byte chooses -snp (odd) or not; the
// rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"

using namespace tarnwick;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool snp = (data[0] & 1) != 0;
    fuzz::run_tarnwick(fuzz::write_scratch("input.txt", data + 1, size - 1), snp ? std::vector<std::string>{"-snp"}
                                                                                  : std::vector<std::string>{});
    return 0;
}
