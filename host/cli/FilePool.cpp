// SPDX-License-Identifier: MIT
// [main-thread] and the threads it starts; done() on whichever of them completes the order so far.
#include "host/cli/FilePool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One run on several threads: what they share, and the steps each of them takes. Lives on the calling
// thread's stack for the run; lock_ guards what is marked so, handing_ is held by the one thread calling
// done().
class PooledRun {
  public:
    PooledRun(std::size_t count, std::size_t limit, const std::function<void(std::size_t)>& work,
              const std::function<void(std::size_t)>& done, std::span<const std::uint64_t> sizes)
        : count_(count), limit_(limit), bySize_(sizes.size() == count), work_(work), done_(done),
          sizes_(sizes), ready_(count, 0), started_(count, 0) {}

    // [main-thread] The calling thread works as one of the workers, then stops and joins the others.
    void run(unsigned workers) {
        // Every thread is made before any starts work: making one waits for the dynamic loader and the
        // address space, which the first file's set-up (the unit's bundle loaded, its buffers faulted in)
        // holds, and the last workers would start only once the first had done several files.
        std::vector<std::thread> threads;
        try {
            for (unsigned t = 1; t < workers; ++t)
                threads.emplace_back([this] {
                    {
                        std::unique_lock guard(lock_);
                        gate_.wait(guard, [&] { return open_; });
                    }
                    workFiles();
                });
        } catch (const std::system_error&) {
            // No more threads to be had (a limit on the user's processes, no memory for a stack): the
            // files are shared among those made, the calling thread at least.
        }
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        gate_.notify_all();
        workFiles();
        stopWorkers();
        for (std::thread& t : threads)
            t.join();
        handBack(); // whatever is left, should a thread have ended while another held the hand-back
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    // One worker: runs files until none is left or the run stops, handing back whatever each completes.
    void workFiles() {
        while (const std::optional<std::size_t> file = takeNextFile()) {
            work_(*file);
            {
                std::lock_guard guard(lock_);
                ready_[*file] = 1;
            }
            handBack();
        }
    }

    // Waits until a file within the bound is free to start and claims it; nothing once the run stops or
    // every file has started.
    std::optional<std::size_t> takeNextFile() {
        std::unique_lock guard(lock_);
        ++waiting_;
        advanced_.wait(guard, [&] {
            return stopping_.load() || firstWaiting_ >= count_ || firstWaiting_ < handed_ + limit_;
        });
        --waiting_;
        if (stopping_.load() || firstWaiting_ >= count_) return std::nullopt;
        return pickUnderLock();
    }

    // Under lock, with a file within the bound still to start: the one to start next, the biggest when
    // sizes were given (the earliest of equals), else the earliest.
    std::size_t pickUnderLock() {
        std::size_t best = firstWaiting_;
        const std::size_t end = std::min(count_, handed_ + limit_);
        for (std::size_t i = firstWaiting_ + 1; bySize_ && i < end; ++i)
            if (!started_[i] && sizes_[i] > sizes_[best]) best = i;
        started_[best] = 1;
        while (firstWaiting_ < count_ && started_[firstWaiting_])
            ++firstWaiting_;
        return best;
    }

    // Hands back every file whose turn has come, unless another thread is at it. A thread that finds the
    // hand-back taken leaves its file to the one that has it, which looks again once it has let go.
    void handBack() {
        for (;;) {
            {
                std::unique_lock hand(handing_, std::try_to_lock);
                if (!hand.owns_lock()) return;
                if (!handBackInTurn()) return;
            }
            // A file made ready while this thread held the hand-back was left to it.
            std::lock_guard guard(lock_);
            if (!turnHasComeUnderLock()) return;
        }
    }

    // Holding the hand-back: calls done() for each file in turn while the next one is ready. False once
    // done() has thrown, which stops the run.
    bool handBackInTurn() {
        for (;;) {
            std::size_t next = 0;
            {
                std::lock_guard guard(lock_);
                if (!turnHasComeUnderLock()) return true;
                next = handed_;
            }
            try {
                done_(next);
            } catch (...) {
                failWith(std::current_exception());
                return false;
            }
            bool wake = false;
            {
                std::lock_guard guard(lock_);
                ++handed_;
                wake = waiting_ > 0; // most of the time nobody is at the bound: no wake-up for all
            }
            if (wake) advanced_.notify_all();
        }
    }

    // Under lock: whether the next file in the order is ready to be handed back and the run goes on.
    bool turnHasComeUnderLock() const { return !failure_ && handed_ < count_ && ready_[handed_]; }

    // Keeps what done() threw for the calling thread and stops every worker after the file it is on.
    void failWith(std::exception_ptr failure) {
        std::lock_guard guard(lock_);
        failure_ = std::move(failure);
        stopping_.store(true);
        advanced_.notify_all();
    }

    // [main-thread] Once the calling thread finds nothing more to start: wakes the workers at the bound.
    void stopWorkers() {
        {
            std::lock_guard guard(lock_);
            stopping_.store(true);
        }
        advanced_.notify_all();
    }

    const std::size_t count_;
    const std::size_t limit_;
    const bool bySize_;
    const std::function<void(std::size_t)>& work_;
    const std::function<void(std::size_t)>& done_;
    const std::span<const std::uint64_t> sizes_;

    std::mutex lock_;
    std::condition_variable advanced_;
    std::condition_variable gate_; // opened once every worker thread exists
    bool open_ = false;            // under lock
    std::mutex handing_;           // held by the one thread calling done()
    std::atomic<bool> stopping_{false};
    std::vector<char> ready_;      // under lock
    std::vector<char> started_;    // under lock
    std::size_t firstWaiting_ = 0; // under lock: no file before it waits to be started
    std::size_t handed_ = 0;       // under lock: the files done() was called for
    std::size_t waiting_ = 0;      // under lock: workers waiting at the bound
    std::exception_ptr failure_;   // under lock: what done() threw
};

} // namespace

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
    PooledRun(count, ahead(), work, done, sizes).run(workers);
}
