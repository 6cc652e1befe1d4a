// The pool behind the sweeps: every item of a range is run exactly once, in
// contiguous parts no smaller than the grain, on as many threads as the
// range allows; short ranges and one-thread pools run on the caller. No part
// waits for a given thread: the caller finishes ranges alone while every
// worker is held elsewhere, as a descheduled thread would be, and a range cut
// like an earlier one is dealt out as that one was run.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/thread_pool.hpp"

namespace tarnwick {
namespace {

struct Recorded {
    std::vector<int> runs;                 // times each item was run
    std::vector<int> worker_of;            // the worker that ran each item
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::set<std::thread::id> threads;
    std::set<int> workers;
};

// `pause` holds each part that long, so that every thread gets a part.
Recorded run_range(ThreadPool* pool, std::size_t count, std::size_t grain,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    Recorded r;
    r.runs.assign(count, 0);
    r.worker_of.assign(count, -1);
    std::mutex m;
    for_each_part(pool, count, grain, [&](std::size_t begin, std::size_t end, int worker) {
        std::this_thread::sleep_for(pause);
        for (std::size_t k = begin; k < end; ++k) {  // parts never overlap
            ++r.runs[k];
            r.worker_of[k] = worker;
        }
        std::lock_guard<std::mutex> lock(m);
        r.parts.emplace_back(begin, end);
        r.threads.insert(std::this_thread::get_id());
        r.workers.insert(worker);
    });
    return r;
}

TEST(ThreadPool, EveryItemOnceInContiguousPartsOfAtLeastTheGrain) {
    ThreadPool pool(4);
    struct Case {
        std::size_t count, grain, parts;
    };
    // Up to parts_per_thread parts per thread.
    const Case cases[] = {
        {1000, 1, 4 * ThreadPool::parts_per_thread}, {1000, 300, 3}, {1000, 1000, 1}, {7, 1, 7}, {3, 1, 3}, {5, 2, 2}, {1, 1, 1}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " grain " << c.grain);
        // Many rounds: the workers must pick up each new range, asleep or not.
        for (int round = 0; round < 200; ++round) {
            Recorded r = run_range(&pool, c.count, c.grain);
            ASSERT_EQ(std::count(r.runs.begin(), r.runs.end(), 1), static_cast<long>(c.count));
            ASSERT_EQ(r.parts.size(), c.parts);
            ASSERT_LE(r.threads.size(), 4u);
            ASSERT_EQ(r.workers.size(), r.threads.size());  // one number per thread
            std::sort(r.parts.begin(), r.parts.end());
            for (std::size_t k = 0; k < r.parts.size(); ++k) {
                ASSERT_GE(r.parts[k].second - r.parts[k].first, std::min(c.grain, c.count));
                if (k > 0) {
                    ASSERT_EQ(r.parts[k].first, r.parts[k - 1].second);
                }
            }
        }
    }
}

TEST(ThreadPool, CallerRunsAloneWithoutAPoolOrWithOneThread) {
    ThreadPool one(1);
    EXPECT_EQ(one.size(), 1);
    for (ThreadPool* pool : {static_cast<ThreadPool*>(nullptr), &one}) {
        const Recorded r = run_range(pool, 100, 1);
        EXPECT_EQ(r.parts.size(), 1u);
        EXPECT_EQ(*r.threads.begin(), std::this_thread::get_id());
        EXPECT_EQ(*r.workers.begin(), 0);
    }
}

TEST(ThreadPool, EveryThreadTakesPartsAlsoAfterSleeping) {
    ThreadPool pool(3);
    const auto pause = std::chrono::milliseconds(5);
    EXPECT_EQ(run_range(&pool, 30, 1, pause).threads.size(), 3u);
    // Long enough for every worker to stop polling and fall asleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Recorded r = run_range(&pool, 30, 1, pause);
    EXPECT_EQ(r.threads.size(), 3u);
    EXPECT_EQ(r.parts.size(), std::min<std::size_t>(30, 3 * ThreadPool::parts_per_thread));
    EXPECT_EQ(std::count(r.runs.begin(), r.runs.end(), 1), 30);
}

// A range whose parts each wait until every thread of the pool holds one,
// so that all of them take part whatever the system's timing; returns the
// workers' threads (not the caller's).
std::vector<pthread_t> meet_every_thread(ThreadPool& pool) {
    const int n = pool.size();
    std::atomic<int> arrived{0};
    std::mutex m;
    std::vector<pthread_t> workers;
    for_each_part(&pool, static_cast<std::size_t>(n), 1, [&](std::size_t, std::size_t, int worker) {
        arrived.fetch_add(1);
        while (arrived.load() < n) std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::lock_guard<std::mutex> lock(m);
        if (worker != 0) workers.push_back(pthread_self());
    });
    return workers;
}

// A signal that holds the thread it lands on until released: a worker that
// the system has stopped wherever it was.
std::atomic<int> parked{0};
std::atomic<bool> released{false};
extern "C" void park(int) {
    parked.fetch_add(1);
    while (!released.load()) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    parked.fetch_sub(1);
}

// Waits up to half a minute for parked to reach n.
bool parked_reach(int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (parked.load() != n && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return parked.load() == n;
}

TEST(ThreadPool, TheCallerFinishesRangesAloneWhileEveryWorkerIsHeld) {
    struct sigaction action {};
    action.sa_handler = park;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);

    ThreadPool pool(4);
    const std::vector<pthread_t> workers = meet_every_thread(pool);
    ASSERT_EQ(workers.size(), 3u);
    released = false;
    for (pthread_t t : workers) pthread_kill(t, SIGUSR1);
    ASSERT_TRUE(parked_reach(3));

    // Ranges of 1 to 16 parts, run by another thread so that one waiting
    // for a held worker is seen (and the workers then let go) rather than
    // hanging the test.
    auto ranges = std::async(std::launch::async, [&pool] {
        std::vector<Recorded> done;
        for (std::size_t count = 1; count <= 64; ++count) done.push_back(run_range(&pool, count, 4));
        return std::make_pair(std::this_thread::get_id(), done);
    });
    const bool finished = ranges.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    released = true;
    const auto [caller, done] = ranges.get();
    ASSERT_TRUE(finished) << "a range waited for a held worker";
    for (std::size_t k = 0; k < done.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "count " << k + 1);
        EXPECT_EQ(std::count(done[k].runs.begin(), done[k].runs.end(), 1), static_cast<long>(k + 1));
        EXPECT_EQ(done[k].threads, std::set<std::thread::id>{caller});
        EXPECT_EQ(done[k].workers, std::set<int>{0});
    }

    // Let go, the workers take parts again. The caller ran every part of
    // the last range of 64 items, so the next one deals them all to it: it
    // runs its parts from the front, the workers take theirs from the back.
    ASSERT_TRUE(parked_reach(0));
    const Recorded next = run_range(&pool, 64, 4, std::chrono::milliseconds(5));
    const auto by_workers = std::find_if(next.worker_of.begin(), next.worker_of.end(), [](int w) { return w != 0; });
    EXPECT_GE(by_workers - next.worker_of.begin(), 8) << "the caller ran at least two parts";
    EXPECT_NE(by_workers, next.worker_of.end()) << "the workers took parts";
    EXPECT_TRUE(std::none_of(by_workers, next.worker_of.end(), [](int w) { return w == 0; }))
        << "the caller ran only the front of the range";
    EXPECT_EQ(meet_every_thread(pool).size(), 3u);
    sigaction(SIGUSR1, &before, nullptr);
}

// Ranges back to back, each of a body of its own: a worker that comes late
// to a range must take nothing of it, and must not run the next one's parts
// with the data of this one. Every item records the range that ran it.
TEST(ThreadPool, RangesBackToBackRunOnlyTheirOwnItems) {
    ThreadPool pool(4);
    std::vector<int> ran_by;
    for (int range = 1; range <= 3000; ++range) {
        const std::size_t count = static_cast<std::size_t>(range % 37);
        ran_by.assign(count, 0);
        std::atomic<int> twice{0};
        const std::size_t grain = 1 + static_cast<std::size_t>(range % 3);
        for_each_part(&pool, count, grain, [&, range](std::size_t b, std::size_t e, int) {
            for (std::size_t k = b; k < e; ++k)
                if (std::exchange(ran_by[k], range) != 0) twice.fetch_add(1);
        });
        ASSERT_EQ(twice.load(), 0) << "range " << range;
        ASSERT_EQ(std::count(ran_by.begin(), ran_by.end(), range), static_cast<long>(count)) << "range " << range;
    }
}

// The parts of a sweep wait for a lead that publishes its work slowly
// enough that the waiting threads fall asleep; each part then reads what
// the lead wrote for its items.
TEST(ThreadPool, PartsWaitForWhatTheLeadPublishes) {
    ThreadPool pool(4);
    const std::size_t count = 64;
    std::vector<int> planned(count, 0);
    std::vector<int> moved(count, 0);
    WaitWord progress;
    auto lead = [&] {
        for (std::size_t k = 0; k < count; ++k) {
            planned[k] = static_cast<int>(k) + 1;
            if (k % 8 == 7) {
                progress.store(static_cast<std::uint32_t>(k + 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    };
    for_each_part_after(&pool, count, 4, lead, [&](std::size_t b, std::size_t e, int) {
        progress.wait([e](std::uint32_t done) { return done >= e; });
        for (std::size_t k = b; k < e; ++k) moved[k] = 2 * planned[k];
    });
    for (std::size_t k = 0; k < count; ++k) ASSERT_EQ(moved[k], 2 * static_cast<int>(k + 1)) << "item " << k;
}

// A followed range: follow() runs on the caller, its ends only grow, the
// last is the count, and every item before an end is done and its result
// readable (the workers' parts are slowed so that the caller often follows
// while some still run). With and without a pool.
TEST(ThreadPool, TheFollowerSeesOnlyTheItemsDoneFromTheStart) {
    ThreadPool pool(4);
    ThreadPool one(1);
    for (ThreadPool* p : {&pool, &one, static_cast<ThreadPool*>(nullptr)}) {
        for (int round = 0; round < 40; ++round) {
            const std::size_t count = 50 + static_cast<std::size_t>(round);
            std::vector<int> result(count, 0);
            std::vector<std::size_t> ends;
            bool all_done = true, on_caller = true;
            const std::thread::id caller = std::this_thread::get_id();
            for_each_part_following(
                p, count, 1, [] {},
                [&](std::size_t b, std::size_t e, int worker) {
                    if (worker != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                    for (std::size_t k = b; k < e; ++k) result[k] = static_cast<int>(k) + 1;
                },
                [&](std::size_t end) {
                    on_caller = on_caller && std::this_thread::get_id() == caller;
                    for (std::size_t k = 0; k < end; ++k) all_done = all_done && result[k] == static_cast<int>(k) + 1;
                    ends.push_back(end);
                });
            ASSERT_TRUE(on_caller);
            ASSERT_TRUE(all_done) << "round " << round;
            ASSERT_FALSE(ends.empty());
            ASSERT_TRUE(std::is_sorted(ends.begin(), ends.end()));
            ASSERT_EQ(std::adjacent_find(ends.begin(), ends.end()), ends.end()) << "an end repeated";
            ASSERT_EQ(ends.back(), count);
        }
    }
}

// Pools made and destroyed at once, after a range, and after their workers
// have fallen asleep.
TEST(ThreadPool, PoolsEndCleanlyWhenIdle) {
    for (int round = 0; round < 30; ++round) {
        ThreadPool pool(1 + round % 5);
        if (round % 3 == 0) continue;
        const Recorded r = run_range(&pool, 100, 1);
        ASSERT_EQ(std::count(r.runs.begin(), r.runs.end(), 1), 100);
        if (round % 3 == 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace
}  // namespace tarnwick
