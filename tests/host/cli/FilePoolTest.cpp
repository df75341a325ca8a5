// SPDX-License-Identifier: MIT
// The -j pool: files come back in the order given however the workers finish, no worker starts a file more
// than the bound ahead of the one handed back last, and a failure while handing back stops the workers and
// passes on. [test-thread] and the pool's workers.
#include "host/cli/FilePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(FilePool, HandsFilesBackInOrderAndNoWorkerRunsPastTheBound) {
    for (const unsigned jobs : {1u, 3u, 8u}) {
        FilePool pool(jobs);
        constexpr std::size_t kFiles = 60;
        std::atomic<std::size_t> handed{0};
        std::atomic<std::size_t> furthestAhead{0};
        std::vector<std::size_t> order;
        pool.run(
            kFiles,
            [&](std::size_t i) {
                const std::size_t lead = i - handed.load();
                for (std::size_t seen = furthestAhead.load(); lead > seen;)
                    furthestAhead.compare_exchange_weak(seen, lead);
                // Early files take longest, so that later ones finish first and wait for their turn.
                if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(i < 10 ? 20 : 2));
            },
            [&](std::size_t i) {
                order.push_back(i);
                handed.store(i + 1);
            });
        std::vector<std::size_t> expected(kFiles);
        for (std::size_t i = 0; i < kFiles; ++i)
            expected[i] = i;
        EXPECT_EQ(order, expected) << jobs << " jobs";
        EXPECT_LT(furthestAhead.load(), pool.ahead()) << jobs << " jobs";
    }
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
