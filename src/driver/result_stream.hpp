// A result file that keeps the running checksum of every byte written to
// it, so that a checkpoint can record the checksum of each whole file
// without reading any of it back.
#pragma once

#include <fstream>
#include <streambuf>
#include <string>

#include "driver/checksum.hpp"

namespace tarnwick {

// Passes every byte on to the file's own buffer unchanged and adds it to
// the checksum; it holds no bytes itself, so a close through the file's
// buffer loses none.
class ChecksumBuffer : public std::streambuf {
public:
    explicit ChecksumBuffer(std::streambuf* file) : file_(file) {}
    RunningChecksum checksum;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize n) override;
    int sync() override { return file_->pubsync(); }

private:
    std::streambuf* file_;
};

// An output file stream whose writes go through a ChecksumBuffer. open()
// starts the checksum afresh (the result files are opened truncated); a
// file reopened for appending continues from the checksum of the bytes it
// holds, set by continue_checksum. Closing and is_open act on the file
// itself, as for any std::ofstream.
class ResultStream : public std::ofstream {
public:
    ResultStream() : counted_(std::ofstream::rdbuf()) { std::ios::rdbuf(&counted_); }
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    void open(const std::string& name, std::ios::openmode mode = std::ios::out | std::ios::trunc) {
        counted_.checksum = RunningChecksum();
        std::ofstream::open(name, mode);
    }
    void continue_checksum(const RunningChecksum& of_the_bytes_there) { counted_.checksum = of_the_bytes_there; }
    void open_for_appending(const std::string& name) { std::ofstream::open(name, std::ios::out | std::ios::app); }
    // Every byte written since open(), after those continue_checksum names.
    const RunningChecksum& checksum() const { return counted_.checksum; }

private:
    ChecksumBuffer counted_;
};

}  // namespace tarnwick
