/*
 * Buffers text in memory, writes it to a temporary file and renames it only when its whole set is
 * finished. OutputSet creates and owns each OutputFile; callers fill it with put, then must close
 * it successfully before commit. A write fault is not reported by put: it is kept in write_errno_
 * until close returns it. Whatever was not committed is removed by the two destructors, the file's
 * own while it is open and the set's once it is closed.
 */
#include "vcf/output_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace tarnwick {

namespace {

constexpr std::size_t buffer_limit = std::size_t{1} << 20;

std::string system_error_text(int code) { return code ? std::strerror(code) : "write error"; }

}  // namespace

// temp_name_ is built from final_name_, not from the parameter, which has been moved from by then;
// this needs final_name_ to stay declared first in the class.
OutputFile::OutputFile(std::string final_name)
    : final_name_(std::move(final_name)),
      temp_name_(final_name_ + ".tmp." + std::to_string(static_cast<long>(getpid()))) {}

OutputFile::~OutputFile() {
    if (file_) {
        std::fclose(file_);
        std::remove(temp_name_.c_str());
    }
}

bool OutputFile::open(std::string& error) {
    errno = 0;
    file_ = std::fopen(temp_name_.c_str(), "wb");
    if (!file_) {
        error = "cannot create " + temp_name_ + " (for " + final_name_ + "): " + system_error_text(errno);
        return false;
    }
    // put appends before it tests the limit, so the buffer can pass 1 MiB by the length of one
    // text; the extra 4096 bytes let a short text do so without a reallocation.
    buffer_.reserve(buffer_limit + 4096);
    return true;
}

void OutputFile::drain() {
    if (buffer_.empty() || !file_) return;
    // After the first fault nothing more is written, so write_errno_ keeps the first cause; the
    // buffer is still cleared below, which keeps memory bounded while the caller goes on putting.
    if (write_errno_ == 0 && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        write_errno_ = errno ? errno : EIO;
    buffer_.clear();
}

void OutputFile::put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= buffer_limit) drain();
}

void OutputFile::put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= buffer_limit) drain();
}

void OutputFile::put(long number) {
    // The longest 64-bit number, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

bool OutputFile::close(std::string& error) {
    if (!file_) {
        error = final_name_ + " is not open";
        return false;
    }
    errno = 0;
    drain();
    if (write_errno_ == 0 && std::fflush(file_) != 0) write_errno_ = errno ? errno : EIO;
    const int close_status = std::fclose(file_);
    // fclose releases the stream even when it fails, so the pointer is cleared at once and the
    // destructor cannot close it again.
    file_ = nullptr;
    if (write_errno_ == 0 && close_status != 0) write_errno_ = errno ? errno : EIO;
    if (write_errno_ != 0) {
        std::remove(temp_name_.c_str());
        error = "cannot write " + final_name_ + ": " + system_error_text(write_errno_);
        return false;
    }
    complete_ = true;
    // Swapping with an empty string gives the memory back, which clear would not; closed files
    // stay in the set until it is destroyed.
    std::string().swap(buffer_);
    return true;
}

OutputSet::~OutputSet() {
    for (std::size_t k = renamed_; k < files_.size(); ++k)
        if (files_[k]->complete_) std::remove(files_[k]->temp_name_.c_str());
    // a file still open removes its temporary itself
}

OutputFile* OutputSet::create(const std::string& final_name, std::string& error) {
    std::unique_ptr<OutputFile> file(new OutputFile(final_name));
    if (!file->open(error)) return nullptr;
    files_.push_back(std::move(file));
    return files_.back().get();
}

bool OutputSet::commit(std::string& error) {
    for (const auto& f : files_) {
        if (!f->complete_) {
            error = f->final_name_ + " was not completed";
            return false;
        }
    }
    // renamed_ moves on only after a successful rename. If the third of three files fails, it
    // stays at 2: the first two are removed here under their final names, the third's temporary by
    // the destructor.
    for (; renamed_ < files_.size(); ++renamed_) {
        const OutputFile& f = *files_[renamed_];
        if (std::rename(f.temp_name_.c_str(), f.final_name_.c_str()) != 0) {
            error = "cannot rename " + f.temp_name_ + " to " + f.final_name_ + ": " + std::strerror(errno);
            // Half a set would look like a finished run: take back the
            // files already renamed (the destructor removes the rest).
            for (const std::string& done : committed_) std::remove(done.c_str());
            committed_.clear();
            return false;
        }
        committed_.push_back(f.final_name_);
    }
    return true;
}

}  // namespace tarnwick
