// Checksums of files and of the bytes a run writes: the input and the
// discard list a checkpoint names, the checkpoint's own contents, and every
// byte of the result files, kept while they are written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

constexpr std::uint64_t checksum_start = 14695981039346656037ULL;

// The FNV-1a step over 8-byte words (the machine's order), then the last
// bytes one by one. For a given word each step is a one-to-one map of the
// running value, so a change confined to one word always changes the
// result. Continuing from `h` gives the checksum of the bytes joined when
// every earlier part was a multiple of 8 bytes long.
std::uint64_t checksum64(const void* data, std::size_t n, std::uint64_t h = checksum_start);

// checksum64 of a text that arrives in pieces of any length: whole words go
// into the running value as they complete, the bytes of an unfinished word
// wait for the rest. value() after any pieces equals checksum64 of them all
// joined.
class RunningChecksum {
public:
    void add(const void* data, std::size_t n);
    std::uint64_t value() const;
    std::uint64_t bytes() const { return bytes_; }

private:
    std::uint64_t h_ = checksum_start;  // over the whole words so far
    unsigned char pending_[8] = {};     // the bytes of the word not yet complete
    std::size_t pending_count_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace tarnwick
