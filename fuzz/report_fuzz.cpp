// tarnwick-report with one of its three input files fuzzed, the other two
// from the fixture run of the tests. The first byte chooses the file: 0 the
// trace, 1 the per-locus results, 2 the locus table (--names).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "report/report_run.hpp"

using namespace tarnwick;

namespace {
const std::string fixture = std::string(TARNWICK_FUZZ_DATA) + "/report/";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int which = data[0] % 3;
    const fuzz::fs::path dir = fuzz::scratch();
    const auto copy = fuzz::fs::copy_options::overwrite_existing;
    fuzz::fs::copy_file(fixture + "codominant_run/codominant.sel", dir / "run.sel", copy);
    fuzz::fs::copy_file(fixture + "codominant_run/codominant_fst.txt", dir / "run_fst.txt", copy);
    fuzz::fs::copy_file(fixture + "codominant_loci.tsv", dir / "names.tsv", copy);
    const char* const names[] = {"run.sel", "run_fst.txt", "names.tsv"};
    fuzz::write_scratch(names[which], data + 1, size - 1);
    std::vector<std::string> words = {"tarnwick-report", (dir / "run").string(), "--names", (dir / "names.tsv").string(),
                                      "-o", (dir / "out").string()};
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    report_main(static_cast<int>(argv.size()), argv.data(), out, err);
    return 0;
}
