// tarnwick-vcf on a fuzzed VCF text with a fixed population map (the test
// fixture's samples). The first byte chooses options: bit 0 --snp, bit 1
// --chunk 2, bit 2 --multiallelic; the rest is the VCF.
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
    hts_set_log_level(HTS_LOG_OFF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string vcf = fuzz::write_scratch("input.vcf", data + 1, size - 1);
    std::vector<std::string> words = {"tarnwick-vcf", vcf, "--pops", std::string(TARNWICK_FUZZ_DATA) + "/vcf/diploid_sites_pops.txt",
                                      "--out", (fuzz::scratch() / "out").string(), "--quiet"};
    if (data[0] & 1) words.push_back("--snp");
    if (data[0] & 2) words.insert(words.end(), {"--chunk", "2"});
    if (data[0] & 4) words.push_back("--multiallelic");
    std::vector<char*> argv = fuzz::argv_of(words);
    std::ostringstream out, err;
    vcf_main(static_cast<int>(words.size()), argv.data(), out, err);
    return 0;
}
