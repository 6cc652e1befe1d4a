/*
 * Hashes bytes in one call or piecewise: add() passes checksum64 only whole 8-byte words and
 * value() folds in the leftover, so the cuts between pieces do not matter.
 */
#include "driver/checksum.hpp"

#include <cstring>

namespace tarnwick {

std::uint64_t checksum64(const void* data, std::size_t n, std::uint64_t h) {
    constexpr std::uint64_t prime = 1099511628211ULL;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t word;
        // The data may not be aligned for a 64-bit read, hence the copy.
        std::memcpy(&word, bytes + k, sizeof word);
        h = (h ^ word) * prime;
    }
    for (; k < n; ++k) h = (h ^ bytes[k]) * prime;
    return h;
}

void RunningChecksum::add(const void* data, std::size_t n) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    bytes_ += n;
    if (pending_count_ > 0) {  // complete the waiting word first
        // With 5 bytes waiting and n = 10, take is 3 and the other 7 wait next.
        const std::size_t take = n < 8 - pending_count_ ? n : 8 - pending_count_;
        std::memcpy(pending_ + pending_count_, bytes, take);
        pending_count_ += take;
        bytes += take;
        n -= take;
        if (pending_count_ < 8) return;
        h_ = checksum64(pending_, 8, h_);
        pending_count_ = 0;
    }
    const std::size_t whole = n - n % 8;
    h_ = checksum64(bytes, whole, h_);
    std::memcpy(pending_, bytes + whole, n - whole);
    pending_count_ = n - whole;
}

// h_ stays unchanged, so add() can go on afterwards.
std::uint64_t RunningChecksum::value() const { return checksum64(pending_, pending_count_, h_); }

}  // namespace tarnwick
