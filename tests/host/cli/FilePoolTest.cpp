// SPDX-License-Identifier: MIT
// The -j pool: files come back in the order given however the workers finish, no worker starts a file more
// than the bound ahead of the one handed back last, the biggest starts first, and a failure while handing
// back stops the workers and passes on. [test-thread] and the pool's workers.
#include "host/cli/FilePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(FilePool, HandsFilesBackInOrderAndNoWorkerRunsPastTheBound) {
    constexpr std::size_t kFiles = 60;
    // By size, later files are bigger: the workers reach for the far end of the bound every time.
    std::vector<std::uint64_t> growing(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i)
        growing[i] = i;
    for (const bool bySize : {false, true})
        for (const unsigned jobs : {1u, 3u, 8u}) {
            FilePool pool(jobs);
            std::atomic<std::size_t> handed{0};
            std::atomic<std::size_t> furthestAhead{0};
            std::vector<std::size_t> order;
            const auto work = [&](std::size_t i) {
                const std::size_t lead = i - handed.load();
                for (std::size_t seen = furthestAhead.load(); lead > seen;)
                    furthestAhead.compare_exchange_weak(seen, lead);
                // Early files take longest, so that later ones finish first and wait for their turn.
                if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(i < 10 ? 20 : 2));
            };
            const auto done = [&](std::size_t i) {
                order.push_back(i);
                handed.store(i + 1);
            };
            if (bySize)
                pool.run(kFiles, work, done, growing);
            else
                pool.run(kFiles, work, done);
            std::vector<std::size_t> expected(kFiles);
            for (std::size_t i = 0; i < kFiles; ++i)
                expected[i] = i;
            EXPECT_EQ(order, expected) << jobs << " jobs, by size: " << bySize;
            EXPECT_LT(furthestAhead.load(), pool.ahead()) << jobs << " jobs, by size: " << bySize;
        }
}

TEST(FilePool, StartsTheBiggestFileTheBoundAllowsFirst) {
    // Two workers and a bound past the list. The first two files wait for each other, so that both are
    // chosen before either worker comes back for more: they must be the two biggest.
    const std::vector<std::uint64_t> sizes = {1, 1, 1, 9, 1, 5};
    std::mutex lock;
    std::vector<std::size_t> starts, order;
    std::latch firstTwo(2);
    FilePool(2).run(
        sizes.size(),
        [&](std::size_t i) {
            std::size_t started = 0;
            {
                std::lock_guard guard(lock);
                starts.push_back(i);
                started = starts.size();
            }
            if (started <= 2) firstTwo.arrive_and_wait();
        },
        [&](std::size_t i) { order.push_back(i); }, sizes);
    ASSERT_EQ(starts.size(), sizes.size());
    EXPECT_EQ(std::set<std::size_t>(starts.begin(), starts.begin() + 2), (std::set<std::size_t>{3, 5}));
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(FilePool, AFailureWhileHandingBackStopsTheWorkersAndPassesOn) {
    FilePool pool(4);
    std::atomic<std::size_t> started{0};
    EXPECT_THROW(pool.run(
                     1000, [&](std::size_t) { started.fetch_add(1); },
                     [](std::size_t i) {
                         if (i == 2) throw std::runtime_error("standard output closed");
                     }),
                 std::runtime_error);
    // Past the third file, at most the bound ahead of it was begun, not the whole list.
    EXPECT_LE(started.load(), 3 + pool.ahead());
}

} // namespace
