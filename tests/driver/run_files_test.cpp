// The files a run writes under its prefix, for each kind and the settings
// that add or leave out files: what a short run leaves in its folder, against
// the list written out here and against the table the run reads
// (io/run_files.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/run_files.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> files_of_table(DataKind kind, const RunSwitches& on) {
    std::vector<std::string> names;
    for (const RunFileRow& row : run_file_table)
        if (writes_run_file(row.file, kind, on)) names.push_back(run_file_name("run", row.file));
    std::sort(names.begin(), names.end());
    return names;
}

struct Case {
    const char* name;
    const char* input;
    std::vector<std::string> options;
    DataKind kind;  // as the run decides it
    std::vector<std::string> files;
};

TEST(RunFiles, EachKindWritesTheFilesOfItsRow) {
    const std::vector<std::string> every = {"-fstat", "-out_freq", "-out_pilot"};
    const std::vector<std::string> plain = {"run.sel", "run_AccRte.txt", "run_Verif.txt", "run_fst.txt",
                                            "run_seed.txt"};
    const std::vector<std::string> with_frequencies = {"run.sel",      "run_AccRte.txt", "run_Verif.txt",
                                                       "run_freq.txt", "run_prop.txt",   "run_seed.txt"};
    const Case cases[] = {
        {"codominant", "codominant.txt", {}, DataKind::codominant, plain},
        // No frequency file: the codominant kind has no population frequencies.
        {"codominant, every option", "codominant.txt", every, DataKind::codominant,
         {"run.sel", "run_AccRte.txt", "run_Verif.txt", "run_prop.txt", "run_seed.txt"}},
        // -snp leaves a genotype file's kind alone.
        {"codominant with -snp", "codominant.txt", {"-snp", "-out_freq"}, DataKind::codominant, plain},
        {"dominant", "dominant.txt", {}, DataKind::dominant, plain},
        {"dominant, every option", "dominant.txt", every, DataKind::dominant, with_frequencies},
        {"band intensities, every option", "intensity.txt", every, DataKind::band_intensity, with_frequencies},
        {"SNP codes, every option", "snp.txt", {"-snp", "-fstat", "-out_freq", "-out_pilot"}, DataKind::snp,
         with_frequencies},
        // Pooled reads share the codominant kind's state, but their pools'
        // frequencies are drawn and so written.
        {"pooled reads", "pool.txt", {"-out_freq"}, DataKind::pool,
         {"run.sel", "run_AccRte.txt", "run_Verif.txt", "run_freq.txt", "run_fst.txt", "run_seed.txt"}},
        {"pooled reads, every option", "pool.txt", every, DataKind::pool, with_frequencies},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fresh_dir("run_files_" + std::to_string(k++));
        std::vector<std::string> words = {"-n", "50", "-thin", "1", "-burn", "0", "-nbp", "1", "-pilot", "10"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.insert(words.end(), {"-od", dir.string(), "-o", "run", (fs::path(TARNWICK_TEST_DATA) / "golden" / c.input).string()});
        const RunResult r = run_tarnwick(words);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto given = [&](const char* option) {
            return std::find(c.options.begin(), c.options.end(), option) != c.options.end();
        };
        const RunSwitches on{given("-fstat"), given("-out_freq"), given("-out_pilot")};
        EXPECT_EQ(files_in(dir), c.files);
        EXPECT_EQ(files_of_table(c.kind, on), c.files);
    }
}

}  // namespace
}  // namespace tarnwick
