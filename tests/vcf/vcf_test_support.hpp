// What the tarnwick-vcf tests share: fixtures, folders of their own, whole
// files, and the program run in-process with both console streams caught
// (htslib writes its messages straight to the standard error).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/programs.hpp"
#include "vcf/vcf_command.hpp"

namespace tarnwick::vcf_test {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& name) { return std::string(TARNWICK_TEST_DATA) + "/vcf/" + name; }

// A fresh folder named for the test, apart from the folders of the driver's
// tests.
inline fs::path fresh_dir(const std::string& name) { return testing_support::fresh_dir("vcf_" + name); }

using testing_support::files_in;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::write_file;

// The text with every `key` replaced by `value`.
inline std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// The last line of a text, without its line end.
inline std::string last_line(std::string t) {
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Runs tarnwick-vcf with the given arguments (without the program name).
inline RunResult run_vcf(std::vector<std::string> args) {
    args.insert(args.begin(), "tarnwick-vcf");
    std::vector<char*> argv = testing_support::argv_of(args);
    std::ostringstream out, err;
    ::testing::internal::CaptureStderr();
    RunResult r;
    r.status = vcf_main(static_cast<int>(args.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = ::testing::internal::GetCapturedStderr() + err.str();
    return r;
}

}  // namespace tarnwick::vcf_test
