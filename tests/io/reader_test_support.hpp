// What the reader tests share: a folder for their files, reading and writing
// whole files, capturing the two console streams, and the fixed opening of
// every check file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "model/chain_state.hpp"
#include "support/files.hpp"

namespace tarnwick::test {

// A folder of this test program's own under the test temporary folder.
inline std::string temp_path(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tarnwick_io_test";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

using testing_support::read_file;
using testing_support::write_file;

// Redirects std::cout and std::cerr for its lifetime.
class captured_console {
public:
    captured_console() : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~captured_console() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    captured_console(const captured_console&) = delete;
    captured_console& operator=(const captured_console&) = delete;
    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::ostringstream out_, err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

// The first three lines of every check file.
inline const std::string check_opening =
    "Summary of parameters and input files.\n"
    "Please check that all is correct while calculation is starting...\n"
    "\n";

// Run settings that differ from each other and from the defaults, so that a
// swapped line shows.
inline void set_run_settings(ChainState& s) {
    s.discard = 7;
    s.interval = 3;
    s.nr_out = 11;
    s.tot_nr_of_iter = 40;
    s.nb_pilot = 2;
    s.pilot_length = 13;
}

inline const std::string run_settings_lines =
    "Burn in: 7\n"
    "Thining interval: 3\n"
    "Sample size: 11\n"
    "Resulting total number of iterations: 40\n"
    "Nb of pilot runs: 2\n"
    "Length of each pilot run: 13\n"
    "\n";

// Replaces every "{file}" in `text` by `file`.
inline std::string with_file(std::string text, const std::string& file) {
    const std::string key = "{file}";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + file.size()))
        text.replace(at, key.size(), file);
    return text;
}

}  // namespace tarnwick::test
