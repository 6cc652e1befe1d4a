// A small fork-join pool for the sweeps of the sampler.
//
// A sweep hands the pool a range of loci; the pool cuts it into contiguous
// parts, the workers take them in turn, and the call returns when every part
// is done. The calling thread is worker 0 and works too, so a pool of one
// thread has no other thread and runs every range inline: the one-thread run
// is the same code.
//
// Which worker runs which part never changes a result: the parts only
// compute values each locus owns, and every sum over loci is added later in
// locus order by the caller.
//
// The workers wait for the next range spinning for a while (the sweeps come
// a few microseconds apart) and then asleep. A range is handed over without
// allocation; the lock is taken only to hand it over or to fall asleep, never
// while a part runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

class ThreadPool {
public:
    // `threads` workers in all (at least 1), the calling thread included.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs body(begin, end, worker) on the parts of [0, count), with at
    // least `grain` items in a part (a short range is run by fewer threads,
    // or by the caller alone), and waits for all of them. A worker runs one
    // part at a time; which worker runs which part is left to chance.
    // lead() is run by the caller once the workers have been handed the
    // range and before it takes parts itself: work the parts may wait for
    // (see sweep.hpp).
    template <class Body, class Lead>
    void run(std::size_t count, std::size_t grain, Body& body, Lead& lead) {
        run_parts(count, grain, &call<Body>, &body, &call_lead<Lead>, &lead);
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

    void run_parts(std::size_t count, std::size_t grain, Part part, void* body, LeadWork lead_work, void* lead);
    void work(int worker);
    void run_own_part(int worker);

    std::vector<std::thread> workers_;
    // The range being run: written by the caller before it is announced,
    // read by the workers that take part after they see the announcement.
    Part part_ = nullptr;
    void* body_ = nullptr;
    std::size_t count_ = 0;
    int parts_ = 0;

    // Each range is announced by a new value: a generation count above the
    // number of threads that take part in it.
    static constexpr int active_bits = 16;
    void announce(int active);
    // Each on a cache line of its own: the waiting threads poll the
    // announcement while the working ones count parts and finishes.
    alignas(64) std::atomic<int> next_part_{0};
    alignas(64) std::atomic<std::uint64_t> announcement_{0};
    alignas(64) std::atomic<int> finished_{0};
    alignas(64) std::atomic<bool> stopping_{false};
    std::mutex sleep_mutex_;
    std::condition_variable wake_;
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

// The same without lead work.
template <class Body>
void for_each_part(ThreadPool* pool, std::size_t count, std::size_t grain, Body&& body) {
    for_each_part_after(pool, count, grain, [] {}, body);
}

// Waits a moment in a polling loop.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace tarnwick
