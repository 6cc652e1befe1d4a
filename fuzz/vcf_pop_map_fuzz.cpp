// tarnwick-vcf with a fuzzed population map over the fixed VCF of the
// tests.
#include <htslib/hts.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "vcf/vcf_command.hpp"

using namespace tarnwick;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_console();
    // silence_console only swaps the buffers of the C++ streams; HTSlib logs through C stderr, so
    // it needs its own switch.
    hts_set_log_level(HTS_LOG_OFF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Each call truncates and rewrites the same file, so nothing of a longer earlier map remains;
    // size 0 gives an empty map.
    const std::string map = fuzz::write_scratch("pops.txt", data, size);
    std::vector<std::string> words = {"tarnwick-vcf", std::string(TARNWICK_FUZZ_DATA) + "/vcf/diploid_sites.vcf", "--pops",
                                      map, "--out", (fuzz::scratch() / "out").string(), "--quiet"};
    std::vector<char*> argv = fuzz::argv_of(words);
    std::ostringstream out, err;
    // The count comes from words, as argv holds one entry more, the closing null.
    vcf_main(static_cast<int>(words.size()), argv.data(), out, err);
    return 0;
}
