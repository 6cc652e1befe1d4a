// What the tarnwick-vcf tests share: fixtures, folders of their own, whole
// files, and the program run in-process with both console streams caught
// (htslib writes its messages straight to the standard error).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcf/vcf_command.hpp"

namespace tarnwick::vcf_test {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& name) { return std::string(TARNWICK_TEST_DATA) + "/vcf/" + name; }

// A fresh folder named for the test.
inline fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("tarnwick_vcf_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << "could not write " << path;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in a folder, sorted.
inline std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct RunResult {
    int status = -1;
    std::string out;  // the summary
    std::string err;  // our messages, progress, and htslib's messages
};

// Runs tarnwick-vcf with the given arguments (without the program name).
inline RunResult run_vcf(std::vector<std::string> args) {
    args.insert(args.begin(), "tarnwick-vcf");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    ::testing::internal::CaptureStderr();
    RunResult r;
    r.status = vcf_main(static_cast<int>(args.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = ::testing::internal::GetCapturedStderr() + err.str();
    return r;
}

}  // namespace tarnwick::vcf_test
