// SPDX-License-Identifier: MIT
// [main-thread] and the worker threads it starts.
#include "host/cli/FilePool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

FilePool::FilePool(unsigned jobs) : jobs_(std::max(1u, jobs)) {}

void FilePool::run(std::size_t count, const std::function<void(std::size_t)>& work,
                   const std::function<void(std::size_t)>& done) {
    run(count, work, done, {});
}

void FilePool::run(std::size_t count, const std::function<void(std::size_t)>& work,
                   const std::function<void(std::size_t)>& done, std::span<const std::uint64_t> sizes) {
    const unsigned workers = unsigned(std::min<std::size_t>(jobs_, count));
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            done(i);
        }
        return;
    }
    std::mutex lock;
    std::condition_variable finished, advanced;
    std::atomic<bool> stopping{false};
    std::vector<char> ready(count, 0);   // under lock
    std::vector<char> started(count, 0); // under lock
    std::size_t firstWaiting = 0;        // under lock: no file before it waits to be started
    std::size_t handed = 0;              // under lock: the files done() was called for
    std::size_t waiting = 0;             // under lock: workers waiting at the bound
    const std::size_t limit = ahead();
    const bool bySize = sizes.size() == count;

    // Under lock, with a file within the bound still to start: the one to start next.
    auto pick = [&] {
        std::size_t best = firstWaiting;
        const std::size_t end = std::min(count, handed + limit);
        for (std::size_t i = firstWaiting + 1; bySize && i < end; ++i)
            if (!started[i] && sizes[i] > sizes[best]) best = i;
        started[best] = 1;
        while (firstWaiting < count && started[firstWaiting])
            ++firstWaiting;
        return best;
    };
    auto worker = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock guard(lock);
                ++waiting;
                advanced.wait(guard, [&] {
                    return stopping.load() || firstWaiting >= count || firstWaiting < handed + limit;
                });
                --waiting;
                if (stopping.load() || firstWaiting >= count) break;
                i = pick();
            }
            work(i);
            std::lock_guard guard(lock);
            ready[i] = 1;
            finished.notify_one(); // the calling thread is the one that waits there
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t)
        threads.emplace_back(worker);
    auto joinAll = [&] {
        {
            std::lock_guard guard(lock);
            stopping.store(true);
        }
        advanced.notify_all();
        for (std::thread& t : threads)
            t.join();
    };
    try {
        for (std::size_t i = 0; i < count; ++i) {
            {
                std::unique_lock guard(lock);
                finished.wait(guard, [&] { return ready[i] != 0; });
            }
            done(i);
            bool wake = false;
            {
                std::lock_guard guard(lock);
                ++handed;
                wake = waiting > 0; // most of the time nobody is at the bound: no wake-up for all of them
            }
            if (wake) advanced.notify_all();
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
}
