// What the fuzz targets share: a private scratch folder, writing the input
// to a file there, and the console streams silenced (a target runs millions
// of times; the messages are not what it looks at).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/start.hpp"
#include "random/mtrand.hpp"

namespace tarnwick::fuzz {

namespace fs = std::filesystem;

// A folder of this process's own, made once.
inline const fs::path& scratch() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("tarnwick_fuzz_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

inline std::string write_scratch(const std::string& name, const uint8_t* data, std::size_t size) {
    const fs::path p = scratch() / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return p.string();
}

// Sends std::cout and std::cerr nowhere for the life of the process.
inline void silence_console() {
    static std::ostringstream sink;
    sink.setstate(std::ios::badbit);  // writes are dropped, nothing accumulates
    std::cout.rdbuf(sink.rdbuf());
    std::cerr.rdbuf(sink.rdbuf());
}

// argv for a list of words; the words must outlive it.
inline std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// The program on `input` on a tiny schedule (50 iterations, one pilot run of
// 2), its outputs in the scratch folder, with the same seed every time.
inline void run_tarnwick(const std::string& input, const std::vector<std::string>& extra) {
    std::vector<std::string> words = {"tarnwick", "-n", "1", "-thin", "1", "-burn", "49", "-nbp", "1", "-pilot", "2",
                                      "-od", scratch().string(), "-o", "run"};
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back(input);
    std::vector<char*> argv = argv_of(words);
    randgen.seed(5489UL);
    tarnwick_main(static_cast<int>(words.size()), argv.data());
}

}  // namespace tarnwick::fuzz
