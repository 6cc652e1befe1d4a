// A small fork-join pool for the sweeps of the sampler.
//
// A sweep hands the pool a range of loci; the pool cuts it into contiguous
// parts and deals them out to the threads, the caller as well as the
// workers, each thread a queue of its own. A thread runs the parts of its
// queue first and then takes the last parts left in the others' queues
// until none is; the call returns when every part is done. While it waits
// for the last parts, the caller can follow the range: it is told how far
// the parts done from the start reach, and folds their results in order.
//
// The sweeps of an iteration run over the same loci again and again, and a
// part's cells stay in the cache of the core that last ran it: so a range
// cut into the same parts as an earlier one deals each part to the thread
// that ran it then. A part taken from another thread's queue is dealt to
// its taker next time, so the queues follow the speed each thread shows.
// No part waits for its thread: the caller can run a whole range alone, so
// a worker the system has descheduled (on a machine busy with other work)
// holds up only the part it has taken, never the range, and loses its
// other parts to the threads that run. A pool of one thread has no other
// thread and runs every range inline: the one-thread run is the same code.
//
// Which thread runs which part never changes a result: the parts only
// compute values each locus owns, and every sum over loci is added later in
// locus order by the caller.
//
// A waiting thread polls for up to half a millisecond (the sweeps of an
// iteration come close together) and then sleeps in the kernel until it is
// woken: it never keeps a core from other work for longer than that. A range is handed
// over without allocation or lock.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace tarnwick {

// Waits a moment in a polling loop.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// A counter that threads can wait on: a waiting thread polls it for a
// moment and then sleeps until a change wakes it (a futex on Linux).
// A change wakes the sleepers, and costs a system call only when there are
// any.
class WaitWord {
public:
    std::uint32_t load() const { return value_.load(std::memory_order_acquire); }

    // A new value or an addition; then wakes up to `most` sleepers.
    void store(std::uint32_t value, int most = INT_MAX) {
        value_.store(value, std::memory_order_seq_cst);
        wake(most);
    }
    void add(std::uint32_t step) {
        value_.fetch_add(step, std::memory_order_seq_cst);
        wake(INT_MAX);
    }
    // A new value that wakes nobody: for a reset no thread waits for.
    void reset(std::uint32_t value) { value_.store(value, std::memory_order_relaxed); }

    // Returns the first value seen for which done(value) holds; without
    // `poll`, sleeps at once.
    template <class Done>
    std::uint32_t wait(Done done, bool poll = true) {
        std::uint32_t v = load();
        if (done(v)) return v;
        if (!poll) return wait_asleep(done);
        for (Polling polling; !done(v); v = load())
            if (!polling.again()) return wait_asleep(done);
        return v;
    }

private:
    // A moment of polling: again() pauses the core for a moment
    // and tells whether the time is not yet up.
    class Polling {
    public:
        bool again();

    private:
        int rounds_ = 0;
        std::int64_t until_ns_ = 0;
    };

    template <class Done>
    std::uint32_t wait_asleep(Done done) {
        for (;;) {
            // Counted as a sleeper before the last look at the value: a change
            // made after that look sees the count and wakes this thread, and
            // one made before it is seen (the kernel sleeps only while the
            // value is still v).
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            const std::uint32_t seen = value_.load(std::memory_order_seq_cst);
            const bool ready = done(seen);
            if (!ready) sleep_while(seen);
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            if (ready) return seen;
            const std::uint32_t now = load();
            if (done(now)) return now;
        }
    }
    void wake(int most) {
        if (sleepers_.load(std::memory_order_seq_cst) > 0) wake_sleepers(most);
    }
    void sleep_while(std::uint32_t value);
    void wake_sleepers(int most);

    std::atomic<std::uint32_t> value_{0};
    std::atomic<int> sleepers_{0};
#if !defined(__linux__)
    std::mutex mutex_;
    std::condition_variable changed_;
#endif
};

class ThreadPool {
public:
    // `threads` workers in all (at least 1), the calling thread included.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()) + 1; }

    // A range is cut into up to this many parts per thread: enough for the
    // threads to even out cores that run at different speeds, a thread that
    // is descheduled while it holds a part, and the last parts of a range,
    // which the caller waits for; few enough that taking a part costs
    // nothing next to running it.
    static constexpr std::size_t parts_per_thread = 16;

    // Runs body(begin, end, worker) on the parts of [0, count), with at
    // least `grain` items in a part (a short range is cut into fewer parts,
    // or run by the caller alone), and waits for all of them. `worker` is
    // the number of the thread (0 the caller, up to size() - 1): no two
    // parts run at the same time on the same number. Which thread runs
    // which part follows the earlier ranges and the threads' speed, never
    // the result. lead() is run by the caller once the
    // range is handed over and before it takes parts itself: work the parts
    // may wait for (see sweep.hpp).
    template <class Body, class Lead>
    void run(std::size_t count, std::size_t grain, Body& body, Lead& lead) {
        run_parts(count, grain, &call<Body>, &body, &call_lead<Lead>, &lead, nullptr, nullptr);
    }
    // The same, and while the caller waits for the last parts it calls
    // follow(end) each time the parts done from the start of the range
    // reach further: every item of [0, end) is done, and end grows from
    // call to call, the last call's being `count`. The caller can so fold a
    // range's results in order while its last parts are still running.
    template <class Body, class Lead, class Follow>
    void run(std::size_t count, std::size_t grain, Body& body, Lead& lead, Follow& follow) {
        run_parts(count, grain, &call<Body>, &body, &call_lead<Lead>, &lead, &call_follow<Follow>, &follow);
    }

    // The number of threads the machine offers (at least 1).
    static int machine_threads();

private:
    using Part = void (*)(void* body, std::size_t begin, std::size_t end, int worker);
    template <class Body>
    static void call(void* body, std::size_t begin, std::size_t end, int worker) {
        (*static_cast<Body*>(body))(begin, end, worker);
    }

    using LeadWork = void (*)(void* lead);
    template <class Lead>
    static void call_lead(void* lead) {
        (*static_cast<Lead*>(lead))();
    }

    using FollowWork = void (*)(void* follow, std::size_t end);
    template <class Follow>
    static void call_follow(void* follow, std::size_t end) {
        (*static_cast<Follow*>(follow))(end);
    }

    void run_parts(std::size_t count, std::size_t grain, Part part, void* body, LeadWork lead_work, void* lead,
                   FollowWork follow_work, void* follow);
    void follow_parts(FollowWork follow_work, void* follow);
    void work(int worker);
    int take_parts(int worker);
    int take_part(int queue, bool own);
    void run_part(int part, int worker);
    void deal_parts(std::size_t count, std::uint32_t parts);

    std::vector<std::thread> workers_;
    // The range being run: written by the caller before its queues are
    // published, read only by a thread that has taken one of its parts.
    Part part_ = nullptr;
    void* body_ = nullptr;
    std::size_t count_ = 0;
    std::uint32_t parts_ = 0;
    // The parts of the range, queue after queue, each queue in increasing
    // order (so that all threads move through the loci together, as the
    // plan of a sweep does).
    std::vector<std::uint16_t> order_;
    std::vector<std::uint32_t> queue_end_;  // scratch of the dealing, one a thread

    // A thread's queue: the range's number in the high 32 bits, then the
    // positions in order_ of its next part and of the end of its queue,
    // 16 bits each. Its own thread takes from the front, the others from
    // the back, each by raising or lowering a position of the word it read:
    // a range ends only once every queue of it is empty, so a thread that
    // arrives late finds an empty queue or one of a later range, whose data
    // it reads only once it has taken a part of it. A taken part holds its
    // range open until the part is reported done, so the range's data stay
    // valid for it. A cache line a queue: the owner
    // takes its parts without disturbing the other threads' lines.
    static constexpr int count_bits = 16;
    struct alignas(64) Queue {
        std::atomic<std::uint64_t> word{0};
    };
    std::vector<Queue> queues_;

    // Which thread ran each part of the latest ranges of as many items and
    // parts: the next such range deals each part to the same thread. A
    // sweep's ranges over the kept loci, over all loci and over a subset
    // come in turn, so a few are kept, the least recently used replaced.
    struct Dealing {
        std::size_t count = 0;
        std::uint32_t parts = 0;
        std::uint32_t used = 0;  // the range that last used it (wrapping only misjudges the oldest)
        std::vector<std::uint16_t> thread;
    };
    static constexpr int dealings_kept = 4;
    std::array<Dealing, dealings_kept> dealings_;
    Dealing* dealing_ = nullptr;  // that of the range being run

    // Whether each part of the current range is done (1), set by the thread
    // that ran it (release: its results are then the caller's to read).
    std::vector<std::atomic<std::uint8_t>> done_;
    // Parts the workers have finished in the current range.
    alignas(64) WaitWord finished_;
    // The number of the latest range, which the idle workers sleep on.
    alignas(64) WaitWord announced_;
    std::uint32_t range_ = 0;
    std::atomic<bool> stopping_{false};
};

// Runs lead() and then body(begin, end, worker) over [0, count): on the
// pool, lead() on the calling thread while the workers start on the range
// (so their parts may wait for what lead() publishes); without a pool, or
// for a range too short to share, all on the calling thread as worker 0.
template <class Body, class Lead>
void for_each_part_after(ThreadPool* pool, std::size_t count, std::size_t grain, Lead&& lead, Body&& body) {
    if (pool == nullptr || pool->size() == 1 || count <= grain) {
        lead();
        if (count > 0) body(std::size_t{0}, count, 0);
        return;
    }
    pool->run(count, grain, body, lead);
}

// for_each_part_after, and follow(end) on the calling thread as the loci
// done from the start reach `end` (at the latest, follow(count) once all
// are done): an ordered fold can go as far as the range is done while the
// last parts run.
template <class Body, class Lead, class Follow>
void for_each_part_following(ThreadPool* pool, std::size_t count, std::size_t grain, Lead&& lead, Body&& body,
                             Follow&& follow) {
    if (pool == nullptr || pool->size() == 1 || count <= grain) {
        lead();
        if (count > 0) body(std::size_t{0}, count, 0);
        follow(count);
        return;
    }
    pool->run(count, grain, body, lead, follow);
}

// The same without lead work.
template <class Body>
void for_each_part(ThreadPool* pool, std::size_t count, std::size_t grain, Body&& body) {
    for_each_part_after(pool, count, grain, [] {}, body);
}

}  // namespace tarnwick
