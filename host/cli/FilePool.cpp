// SPDX-License-Identifier: MIT
// [main-thread] and the threads it starts; done() on whichever of them completes the order so far.
#include "host/cli/FilePool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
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
    std::condition_variable advanced;
    std::mutex handing; // held by the one thread calling done()
    std::atomic<bool> stopping{false};
    std::vector<char> ready(count, 0);   // under lock
    std::vector<char> started(count, 0); // under lock
    std::size_t firstWaiting = 0;        // under lock: no file before it waits to be started
    std::size_t handed = 0;              // under lock: the files done() was called for
    std::size_t waiting = 0;             // under lock: workers waiting at the bound
    std::exception_ptr failure;          // under lock: what done() threw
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
    // Hands back every file whose turn has come, unless another thread is at it. A thread that finds the
    // hand-back taken leaves its file to the one that has it, which looks again once it has let go.
    auto handBack = [&] {
        for (;;) {
            std::unique_lock hand(handing, std::try_to_lock);
            if (!hand.owns_lock()) return;
            for (;;) {
                std::size_t next = 0;
                {
                    std::lock_guard guard(lock);
                    if (failure || handed >= count || !ready[handed]) break;
                    next = handed;
                }
                try {
                    done(next);
                } catch (...) {
                    std::lock_guard guard(lock);
                    failure = std::current_exception();
                    stopping.store(true);
                    advanced.notify_all();
                    return;
                }
                bool wake = false;
                {
                    std::lock_guard guard(lock);
                    ++handed;
                    wake = waiting > 0; // most of the time nobody is at the bound: no wake-up for all
                }
                if (wake) advanced.notify_all();
            }
            hand.unlock();
            // A file made ready while this thread held the hand-back was left to it.
            std::lock_guard guard(lock);
            if (failure || handed >= count || !ready[handed]) return;
        }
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
            {
                std::lock_guard guard(lock);
                ready[i] = 1;
            }
            handBack();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(worker);
    worker();
    {
        std::lock_guard guard(lock);
        stopping.store(true);
    }
    advanced.notify_all();
    for (std::thread& t : threads)
        t.join();
    handBack(); // whatever is left, should a thread have ended while another held the hand-back
    if (failure) std::rethrow_exception(failure);
}
