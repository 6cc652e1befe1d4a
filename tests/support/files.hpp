// Files and folders for the tests of every folder: whole files read and
// written, a file's lines, and scratch folders under the test temporary
// folder (TEST_TMPDIR, inside the build folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing_support {

namespace fs = std::filesystem;

// The bytes of a file; empty when it cannot be read.
std::string read_file(const fs::path& path);

// Writes `text` as the whole file; a failed write fails the test.
void write_file(const fs::path& path, const std::string& text);

// The lines of a text, without their ends.
std::vector<std::string> lines_of(const std::string& text);

// The names of the files in a folder, sorted.
std::vector<std::string> files_in(const fs::path& dir);

// A fresh empty folder "tarnwick_NAME" under the test temporary folder. The
// name is the test's own: test programs that run at once share the folder.
fs::path fresh_dir(const std::string& name);

// A fresh empty folder of a name no other has, removed with everything in it
// at the end of its scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> files() const { return files_in(path_); }

private:
    std::string path_;
};

}  // namespace tarnwick::testing_support
