// The pool behind the sweeps: every item of a range is run exactly once, in
// contiguous parts no smaller than the grain, on as many threads as the
// range allows; short ranges and one-thread pools run on the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/thread_pool.hpp"

namespace tarnwick {
namespace {

struct Recorded {
    std::vector<int> runs;                 // times each item was run
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::set<std::thread::id> threads;
    std::set<int> workers;
};

// `pause` holds each part that long, so that every thread gets a part.
Recorded run_range(ThreadPool* pool, std::size_t count, std::size_t grain,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    Recorded r;
    r.runs.assign(count, 0);
    std::mutex m;
    for_each_part(pool, count, grain, [&](std::size_t begin, std::size_t end, int worker) {
        std::this_thread::sleep_for(pause);
        for (std::size_t k = begin; k < end; ++k) ++r.runs[k];  // parts never overlap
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
    // Up to four parts per thread.
    const Case cases[] = {
        {1000, 1, 16}, {1000, 300, 3}, {1000, 1000, 1}, {7, 1, 7}, {3, 1, 3}, {5, 2, 2}, {1, 1, 1}, {0, 1, 0},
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
    EXPECT_EQ(r.parts.size(), 12u);
    EXPECT_EQ(std::count(r.runs.begin(), r.runs.end(), 1), 30);
}

}  // namespace
}  // namespace tarnwick
