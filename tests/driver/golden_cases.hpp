// The golden runs, shared by every test that compares a run's files with the
// recorded ones in tests/data_files/golden/: every data kind, -fstat, a
// discard list and the beta Fis prior, on a short schedule (300 pilot
// iterations, then 100 of burn-in and 200 of sampling).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace tarnwick::testing_support {

inline const std::filesystem::path golden_dir = std::filesystem::path(TARNWICK_TEST_DATA) / "golden";

struct GoldenCase {
    const char* name;   // folder under golden/ with the recorded files
    const char* input;  // input file under golden/
    std::vector<std::string> options;
};

inline void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The result files of a run, by what follows the prefix.
inline const char* const golden_suffixes[] = {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt", "_freq.txt", "_Verif.txt"};

// The run of prefix "run" in `dir` wrote the case's recorded files byte for
// byte, and none that the case has not.
inline void expect_golden_files(const GoldenCase& c, const std::filesystem::path& dir) {
    for (const char* suffix : golden_suffixes) {
        const std::filesystem::path produced = dir / (std::string("run") + suffix);
        const std::filesystem::path expected = golden_dir / c.name / (std::string("run") + suffix);
        SCOPED_TRACE(expected.string());
        ASSERT_EQ(std::filesystem::exists(produced), std::filesystem::exists(expected));
        if (std::filesystem::exists(expected)) {
            EXPECT_EQ(read_file(produced), read_file(expected));
        }
    }
}

inline std::vector<GoldenCase> golden_cases() {
    const std::vector<std::string> schedule = {"-n", "40", "-thin", "5", "-burn", "100", "-nbp", "3",
                                               "-pilot", "100", "-out_pilot", "-out_freq"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> words = schedule;
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    };
    return {
        {"codominant", "codominant.txt", with({})},
        {"codominant_fstat", "codominant.txt", with({"-fstat"})},
        {"dominant_discard", "dominant.txt", with({"-d", (golden_dir / "dominant_discard.txt").string()})},
        {"dominant_beta_fis", "dominant.txt", with({"-beta_fis", "-m_fis", "0.1", "-sd_fis", "0.05"})},
        {"intensity", "intensity.txt", with({})},
        {"snp", "snp.txt", with({"-snp"})},
        {"pool", "pool.txt", with({})},
    };
}

}  // namespace tarnwick::testing_support
