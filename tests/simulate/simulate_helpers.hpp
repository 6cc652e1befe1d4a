// Shared by the tarnwick-simulate tests: a scratch folder per test, running
// the program in-process, and reading files back.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulate/simulate_run.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"

namespace tarnwick::testing_simulate {

using testing_support::read_file;
using testing_support::RunResult;
using testing_support::ScratchDir;

// Runs tarnwick-simulate with these arguments (without the program name).
inline RunResult run_simulate(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tarnwick-simulate"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = simulate_main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

}  // namespace tarnwick::testing_simulate
