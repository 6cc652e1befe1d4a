// Shared by the tarnwick-simulate tests: a scratch folder per test, running
// the program in-process, and reading files back.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulate/simulate_run.hpp"

namespace tarnwick::testing_simulate {

// A fresh empty folder under the test temporary directory, removed with
// its files at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "tarnwick_simulate_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = buf.data();
    }
    ~ScratchDir() {
        for (const std::string& name : files()) std::remove((path_ + "/" + name).c_str());
        std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Names of the files in the folder, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path_.c_str())) {
            while (const dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Runs tarnwick-simulate with these arguments (without the program name).
inline RunResult run_simulate(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tarnwick-simulate"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = simulate_main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tarnwick::testing_simulate
