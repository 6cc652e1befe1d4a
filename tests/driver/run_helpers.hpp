// Running the whole program in-process on small files, in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/start.hpp"
#include "random/mtrand.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"

namespace tarnwick::testing_support {

// Seeds the generator and runs tarnwick with the given arguments.
inline RunResult run_tarnwick(std::vector<std::string> words, unsigned long seed = 4357UL) {
    words.insert(words.begin(), "tarnwick");
    std::vector<char*> argv = argv_of(words);
    randgen.seed(seed);
    RunResult r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.status = tarnwick_main(static_cast<int>(words.size()), argv.data());
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

}  // namespace tarnwick::testing_support
