// Output files that appear only when complete.
//
// Every file is written under a temporary name beside its final one
// (NAME.tmp.PID) and renamed only when the whole set is written and closed,
// so an interrupted or failed run never leaves a file that looks complete.
// Every write and every close is checked.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class OutputSet;

// One file being written, through a buffer of its own.
class OutputFile {
public:
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    void put(std::string_view text);
    void put(char c);
    void put(long number);
    void put_int(int number) { put(static_cast<long>(number)); }

    // Writes the rest and closes the file, ready for the final rename.
    // False, with a message naming the file, when any write or the close
    // failed.
    [[nodiscard]] bool close(std::string& error);

    const std::string& name() const { return final_name_; }

private:
    friend class OutputSet;
    explicit OutputFile(std::string final_name);
    [[nodiscard]] bool open(std::string& error);
    void drain();

    std::string final_name_;
    std::string temp_name_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    int write_errno_ = 0;
    bool complete_ = false;  // closed without a fault
};

class OutputSet {
public:
    OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;
    // Removes the temporary files of a set that was not committed.
    ~OutputSet();

    // Creates NAME under its temporary name; null with a message when it
    // cannot be created. The set owns the file.
    OutputFile* create(const std::string& final_name, std::string& error);

    // Renames every file to its final name, in the order they were created.
    // False when a file of the set was not closed or a rename fails; then
    // none of the set is left, under either name.
    [[nodiscard]] bool commit(std::string& error);

    // The final names of the files renamed by commit.
    const std::vector<std::string>& committed() const { return committed_; }

private:
    std::vector<std::unique_ptr<OutputFile>> files_;
    std::size_t renamed_ = 0;  // files_[0..renamed_) carry their final names
    std::vector<std::string> committed_;
};

}  // namespace tarnwick
