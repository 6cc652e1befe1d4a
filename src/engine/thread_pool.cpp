#include "engine/thread_pool.hpp"

#include <algorithm>

namespace tarnwick {

namespace {

// Rounds of polling before a waiting thread goes to sleep. Each round gives
// the processor away once, so a machine with more threads than cores (tests
// run side by side, say) still makes progress; some ten thousand rounds
// cover the serial stretches between the sweeps of an iteration.
constexpr int spin_rounds = 1 << 14;
// Of those, the first rounds only pause the core for a moment: a few tens of
// microseconds in all.
constexpr int pause_rounds = 1 << 10;

// A range is cut into up to this many parts per thread: enough for the
// threads to even out cores that run at different speeds, few enough that
// taking a part costs nothing next to running it.
constexpr std::size_t parts_per_thread = 4;

std::size_t part_begin(std::size_t count, int part, int parts) {
    return count / static_cast<std::size_t>(parts) * static_cast<std::size_t>(part) +
           std::min(count % static_cast<std::size_t>(parts), static_cast<std::size_t>(part));
}

}  // namespace

ThreadPool::ThreadPool(int threads) {
    // An announcement holds the number of threads in active_bits bits.
    const int n = std::min(std::max(threads, 1), (1 << active_bits) - 1);
    workers_.reserve(static_cast<std::size_t>(n - 1));
    for (int w = 1; w < n; ++w) workers_.emplace_back([this, w] { work(w); });
}

ThreadPool::~ThreadPool() {
    stopping_.store(true, std::memory_order_relaxed);
    announce(size());
    for (std::thread& t : workers_) t.join();
}

int ThreadPool::machine_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// Under the lock, so that a worker about to fall asleep either sees the new
// announcement or is already waiting when it is made.
void ThreadPool::announce(int active) {
    {
        std::lock_guard<std::mutex> lock(sleep_mutex_);
        const std::uint64_t generation = (announcement_.load(std::memory_order_relaxed) >> active_bits) + 1;
        announcement_.store(generation << active_bits | static_cast<std::uint64_t>(active), std::memory_order_release);
    }
    wake_.notify_all();
}

// Each thread that takes part starts on the part of its own number; the
// others are taken in turn from a shared counter, so a thread that finishes
// early (or a core that runs faster) takes more of them.
void ThreadPool::run_own_part(int worker) {
    for (int part = worker; part < parts_; part = next_part_.fetch_add(1, std::memory_order_relaxed))
        part_(body_, part_begin(count_, part, parts_), part_begin(count_, part + 1, parts_), worker);
}

void ThreadPool::run_parts(std::size_t count, std::size_t grain, Part part, void* body, LeadWork lead_work,
                           void* lead) {
    const std::size_t by_grain = std::max<std::size_t>(1, count / std::max<std::size_t>(grain, 1));
    const std::size_t most = static_cast<std::size_t>(size()) * parts_per_thread;
    const int parts = static_cast<int>(std::min(by_grain, most));
    if (parts == 1) {
        lead_work(lead);
        part(body, 0, count, 0);
        return;
    }
    part_ = part;
    body_ = body;
    count_ = count;
    parts_ = parts;
    // Only as many threads as there are parts take part; the others read
    // nothing of this range.
    const int active = std::min(parts, size());
    next_part_.store(active, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    announce(active);
    lead_work(lead);
    run_own_part(0);
    // Every thread that takes part reports, with a part or without, so that
    // none still reads this range when the next one is written.
    for (int round = 0; finished_.load(std::memory_order_acquire) != active - 1; ++round) {
        if (round < pause_rounds) {
            relax();
        } else {
            std::this_thread::yield();
        }
    }
}

void ThreadPool::work(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t now = announcement_.load(std::memory_order_acquire);
        for (int round = 0; now == seen && round < spin_rounds; ++round) {
            // First without leaving the core (the next range of an iteration
            // usually comes within microseconds), then giving it away.
            if (round < pause_rounds) {
                relax();
            } else {
                std::this_thread::yield();
            }
            now = announcement_.load(std::memory_order_acquire);
        }
        if (now == seen) {
            std::unique_lock<std::mutex> lock(sleep_mutex_);
            wake_.wait(lock, [&] { return announcement_.load(std::memory_order_acquire) != seen; });
            now = announcement_.load(std::memory_order_acquire);
        }
        seen = now;
        if (stopping_.load(std::memory_order_relaxed)) return;
        const int active = static_cast<int>(now & ((std::uint64_t{1} << active_bits) - 1));
        if (worker >= active) continue;
        run_own_part(worker);
        finished_.fetch_add(1, std::memory_order_acq_rel);
    }
}

}  // namespace tarnwick
