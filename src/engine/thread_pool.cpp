#include "engine/thread_pool.hpp"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tarnwick {

namespace {

// How long a waiting thread polls before it sleeps: half a millisecond.
// Long enough to bridge the serial stretches between the ranges of an
// iteration (the folds, the plans, a population move's decision: some tens
// to a few hundred microseconds for large data sets), so that a quiet
// machine's threads stay awake through an iteration: a sleeping thread costs
// the caller a wake-up in the kernel and comes late to the next range (with
// 50 microseconds, 10 000 codominant loci on 8 threads made 11 times the
// wake-ups and spent about a tenth of the caller's time waking threads).
// Short enough that on a machine whose cores are all busy the poll gives
// little away: the sweeps of many threads stayed faster than one there.
constexpr std::int64_t polling_ns = 500000;
// Pauses between two looks at the clock.
constexpr int rounds_per_look = 64;


std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t part_begin(std::size_t count, std::uint64_t part, std::uint64_t parts) {
    return count / parts * part + std::min<std::size_t>(count % parts, part);
}

}  // namespace

bool WaitWord::Polling::again() {
    relax();
    if (++rounds_ % rounds_per_look != 0) return true;
    const std::int64_t now = now_ns();
    if (until_ns_ == 0) until_ns_ = now + polling_ns;
    return now < until_ns_;
}

#if defined(__linux__)
// The kernel puts the thread to sleep only if the word still holds `value`,
// checked under its own lock, so a change between the last look and the
// call is never slept through. It may also return early (a signal, say):
// the caller looks again.
void WaitWord::sleep_while(std::uint32_t value) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex is a plain 32-bit word");
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&value_), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void WaitWord::wake_sleepers(int most) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&value_), FUTEX_WAKE_PRIVATE, most, nullptr, nullptr, 0);
}
#else
// Elsewhere a condition variable: the value is looked at under the mutex,
// and a change takes the mutex before it notifies, so no change is missed.
void WaitWord::sleep_while(std::uint32_t value) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (value_.load(std::memory_order_seq_cst) == value) changed_.wait(lock);
}

void WaitWord::wake_sleepers(int most) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    if (most == 1) {
        changed_.notify_one();
    } else {
        changed_.notify_all();
    }
}
#endif

ThreadPool::ThreadPool(int threads) {
    // The parts of a range are counted in count_bits bits.
    const int most = static_cast<int>((std::size_t{1} << count_bits) / ThreadPool::parts_per_thread) - 1;
    const int n = std::min(std::max(threads, 1), most);
    workers_.reserve(static_cast<std::size_t>(n - 1));
    for (int w = 1; w < n; ++w) workers_.emplace_back([this, w] { work(w); });
}

ThreadPool::~ThreadPool() {
    stopping_.store(true, std::memory_order_relaxed);
    announced_.store(++range_);
    for (std::thread& t : workers_) t.join();
}

int ThreadPool::machine_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// Takes the parts of the current range one by one until none is left;
// returns how many this thread ran. The range's data are read only once a
// part is taken: the claim (acquire) follows the caller's publication of
// the range, and the range cannot end before the part is reported done.
int ThreadPool::take_parts(int worker) {
    constexpr std::uint64_t mask = (std::uint64_t{1} << count_bits) - 1;
    int ran = 0;
    std::uint64_t claim = claim_.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t next = claim & mask;
        const std::uint64_t parts = (claim >> count_bits) & mask;
        if (next >= parts) return ran;
        if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acquire, std::memory_order_acquire))
            continue;
        part_(body_, part_begin(count_, next, parts), part_begin(count_, next + 1, parts), worker);
        ++ran;
        // The caller counts its own parts; a worker reports each (release:
        // the caller may write the next range once it has seen them all).
        if (worker != 0) finished_.add(1);
        claim = claim_.load(std::memory_order_acquire);
    }
}

void ThreadPool::run_parts(std::size_t count, std::size_t grain, Part part, void* body, LeadWork lead_work,
                           void* lead) {
    const std::size_t by_grain = std::max<std::size_t>(1, count / std::max<std::size_t>(grain, 1));
    const std::size_t most = static_cast<std::size_t>(size()) * ThreadPool::parts_per_thread;
    const std::uint32_t parts = static_cast<std::uint32_t>(std::min(by_grain, most));
    if (parts == 1) {
        lead_work(lead);
        part(body, 0, count, 0);
        return;
    }
    // Every part of the previous range is done (the caller saw them all
    // reported), so no thread reads these now.
    part_ = part;
    body_ = body;
    count_ = count;
    finished_.reset(0);
    ++range_;
    claim_.store(std::uint64_t{range_} << (2 * count_bits) | std::uint64_t{parts} << count_bits,
                 std::memory_order_release);
    // The caller takes parts too: waking more workers than the other parts
    // would only cost them a trip.
    announced_.store(range_, static_cast<int>(parts - 1));
    lead_work(lead);
    const std::uint32_t by_workers = parts - static_cast<std::uint32_t>(take_parts(0));
    // Only the parts taken by a worker are waited for: a worker that never
    // came is not.
    finished_.wait([by_workers](std::uint32_t done) { return done == by_workers; });
}

// A worker that found no part left in the last range (the range was short,
// or the others were quicker) sleeps at once instead of polling: it would
// most likely come too late again, and its polling would only take a core
// from threads that have work.
void ThreadPool::work(int worker) {
    std::uint32_t seen = 0;
    bool had_parts = true;
    for (;;) {
        seen = announced_.wait([seen](std::uint32_t range) { return range != seen; }, had_parts);
        if (stopping_.load(std::memory_order_relaxed)) return;
        had_parts = take_parts(worker) > 0;
    }
}

}  // namespace tarnwick
