/*
 * Moves whole files between disk and strings in binary mode, so that tests compare exact bytes.
 * Folders come either under a fixed name, emptied at the start and left behind for a look
 * afterwards, or as a ScratchDir that removes itself.
 */
#include "support/files.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tarnwick::testing_support {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.good()) ADD_FAILURE() << "could not write " << path;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // The directory iterator promises no order, so sorting is what lets a test compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("tarnwick_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

ScratchDir::ScratchDir() {
    std::string pattern = ::testing::TempDir() + "tarnwick_scratch_XXXXXX";
    // mkdtemp fills in the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // A test may have taken the write permission away to make a write fail.
    std::error_code ec;
    // The error_code overloads keep filesystem errors from throwing out of the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}


}  // namespace tarnwick::testing_support
