// SPDX-License-Identifier: MIT
// The -j pool of analyze and report: the files of one run processed on a few threads at once, the calling
// thread one of them, each handed back in the order given by whichever thread finished the file that
// completed the order so far. Constructed and run [main-thread]; the work and the handing back [the pool's
// threads, the calling one among them].
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class FilePool {
  public:
    // At most jobs workers (at least one).
    explicit FilePool(unsigned jobs);

    // Calls work(i) for every i below count, on the calling thread and jobs - 1 others, and then, in the
    // order of i and one at a time, done(i) once work(i) has returned, on the thread that finished the last
    // file done(i) waited for: no thread of its own waits to hand files back (it would compete with the
    // workers for the cores and fall behind them). work must not throw; when done throws, the workers stop
    // after the file they are on and the exception passes on, on the calling thread, once they are joined.
    // A worker runs only a few files ahead of the one done last, so that what waits for its turn (a spool
    // each) stays bounded however long the list and whatever one long file holds back. With one worker it
    // all runs on the calling thread.
    void run(std::size_t count, const std::function<void(std::size_t)>& work,
             const std::function<void(std::size_t)>& done);
    // The same, the workers taking the biggest file first among those the bound lets them start (the
    // earliest of equals), so that a long file does not start last and hold the others' results back while
    // the other workers idle. sizes holds count sizes in any unit.
    void run(std::size_t count, const std::function<void(std::size_t)>& work,
             const std::function<void(std::size_t)>& done, std::span<const std::uint64_t> sizes);

    // How many files a worker may run ahead of the one done last: a few per worker, and enough that the
    // others do not stop at the bound while the first file of a run sets up what every file shares (the
    // unit's bundle, the view's temperaments), which takes several times a short file's whole analysis.
    std::size_t ahead() const { return 4 * std::size_t(jobs_) + 16; }

  private:
    unsigned jobs_;
};
