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
    // Room for the most parts a range is cut into, so that handing over a
    // range never allocates.
    const std::size_t most_parts = static_cast<std::size_t>(n) * ThreadPool::parts_per_thread;
    order_.resize(most_parts);
    queue_end_.resize(static_cast<std::size_t>(n));
    queues_ = std::vector<Queue>(static_cast<std::size_t>(n));
    done_ = std::vector<std::atomic<std::uint8_t>>(most_parts);
    for (Dealing& d : dealings_) d.thread.resize(most_parts);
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

// Deals the parts of a range out to the threads' queues: each part to the
// thread that ran it in the latest range of as many items and parts, or, for
// a range unlike the kept ones, in turn (part p to thread p modulo the
// threads), so that every thread starts near the front of the range, where
// a sweep's plan is made first.
void ThreadPool::deal_parts(std::size_t count, std::uint32_t parts) {
    Dealing* same = nullptr;
    Dealing* oldest = &dealings_[0];
    for (Dealing& d : dealings_) {
        if (d.count == count && d.parts == parts) same = &d;
        if (d.used < oldest->used) oldest = &d;
    }
    const int threads = size();
    if (same == nullptr) {
        same = oldest;
        same->count = count;
        same->parts = parts;
        for (std::uint32_t p = 0; p < parts; ++p) same->thread[p] = static_cast<std::uint16_t>(p % static_cast<std::uint32_t>(threads));
    }
    same->used = range_;
    dealing_ = same;
    // A counting sort of the parts by thread, each queue in part order.
    std::fill(queue_end_.begin(), queue_end_.end(), 0u);
    for (std::uint32_t p = 0; p < parts; ++p) ++queue_end_[same->thread[p]];
    std::uint32_t end = 0;
    for (std::uint32_t& e : queue_end_) e = end += e;
    for (std::uint32_t p = parts; p-- > 0;) order_[--queue_end_[same->thread[p]]] = static_cast<std::uint16_t>(p);
    // queue_end_ now holds where each queue begins.
    for (int w = 0; w < threads; ++w) {
        const std::uint64_t begin = queue_end_[static_cast<std::size_t>(w)];
        const std::uint64_t finish = w + 1 < threads ? queue_end_[static_cast<std::size_t>(w) + 1] : parts;
        queues_[static_cast<std::size_t>(w)].word.store(
            std::uint64_t{range_} << (2 * count_bits) | begin << count_bits | finish, std::memory_order_release);
    }
}

// Takes the next part of a thread's queue, the front for its own thread and
// the back for another; -1 when the queue is empty. The range's data are
// read only once a part is taken: the taking (acquire) follows the caller's
// publication of the queue, and the range cannot end before the part is
// reported done.
int ThreadPool::take_part(int queue, bool own) {
    constexpr std::uint64_t mask = (std::uint64_t{1} << count_bits) - 1;
    std::atomic<std::uint64_t>& word = queues_[static_cast<std::size_t>(queue)].word;
    std::uint64_t seen = word.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t next = (seen >> count_bits) & mask;
        const std::uint64_t end = seen & mask;
        if (next >= end) return -1;
        const std::uint64_t taken = own ? seen + (std::uint64_t{1} << count_bits) : seen - 1;
        if (word.compare_exchange_weak(seen, taken, std::memory_order_acquire, std::memory_order_acquire))
            return order_[own ? next : end - 1];
    }
}

void ThreadPool::run_part(int part, int worker) {
    const std::uint64_t p = static_cast<std::uint64_t>(part);
    part_(body_, part_begin(count_, p, parts_), part_begin(count_, p + 1, parts_), worker);
    // The next range of these parts deals this one to this thread.
    dealing_->thread[static_cast<std::size_t>(part)] = static_cast<std::uint16_t>(worker);
    done_[static_cast<std::size_t>(part)].store(1, std::memory_order_release);
    // The caller counts its own parts; a worker reports each (release: the
    // caller may write the next range once it has seen them all).
    if (worker != 0) finished_.add(1);
}

// Runs the parts of the thread's own queue, then takes the last parts of
// the others' queues, one by one, until none is left; returns how many this
// thread ran. Taken from the back, a part of another thread's is one that
// thread would have come to last.
int ThreadPool::take_parts(int worker) {
    int ran = 0;
    for (int p; (p = take_part(worker, true)) >= 0; ++ran) run_part(p, worker);
    const int threads = size();
    for (int k = 1; k < threads; ++k) {
        const int other = (worker + k) % threads;
        for (int p; (p = take_part(other, false)) >= 0; ++ran) run_part(p, worker);
    }
    return ran;
}

void ThreadPool::run_parts(std::size_t count, std::size_t grain, Part part, void* body, LeadWork lead_work,
                           void* lead, FollowWork follow_work, void* follow) {
    const std::size_t by_grain = std::max<std::size_t>(1, count / std::max<std::size_t>(grain, 1));
    const std::size_t most = static_cast<std::size_t>(size()) * ThreadPool::parts_per_thread;
    const std::uint32_t parts = static_cast<std::uint32_t>(std::min(by_grain, most));
    if (parts == 1) {
        lead_work(lead);
        part(body, 0, count, 0);
        if (follow_work != nullptr) follow_work(follow, count);
        return;
    }
    // Every part of the previous range is done (the caller saw them all
    // reported), so no thread reads these now.
    part_ = part;
    body_ = body;
    count_ = count;
    parts_ = parts;
    finished_.reset(0);
    for (std::uint32_t p = 0; p < parts; ++p) done_[p].store(0, std::memory_order_relaxed);
    ++range_;
    deal_parts(count, parts);
    // The caller takes parts too: waking more workers than the other parts
    // would only cost them a trip.
    announced_.store(range_, static_cast<int>(parts - 1));
    lead_work(lead);
    const std::uint32_t by_workers = parts - static_cast<std::uint32_t>(take_parts(0));
    if (follow_work != nullptr) follow_parts(follow_work, follow);
    // Only the parts taken by a worker are waited for: a worker that never
    // came is not. Following, every part is seen done already, and this
    // waits only for the last reports, which must not fall into the next
    // range's count.
    finished_.wait([by_workers](std::uint32_t done) { return done == by_workers; });
}

// The caller's wait for the last parts of a range it follows: each time a
// worker reports a part, the parts done from the start are counted on, and
// follow() is told how far they reach. A report made after the count was
// read changes the count of reports, so the wait for a change never sleeps
// through a part that the look at the parts missed.
void ThreadPool::follow_parts(FollowWork follow_work, void* follow) {
    std::uint32_t prefix = 0;
    for (;;) {
        const std::uint32_t seen = finished_.load();
        const std::uint32_t from = prefix;
        while (prefix < parts_ && done_[prefix].load(std::memory_order_acquire) != 0) ++prefix;
        if (prefix != from) follow_work(follow, part_begin(count_, prefix, parts_));
        if (prefix == parts_) return;
        finished_.wait([seen](std::uint32_t reported) { return reported != seen; });
    }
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
