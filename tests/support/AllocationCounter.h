// SPDX-License-Identifier: MIT
// Counts heap allocations per thread by replacing the global operator new/delete (and, in builds without
// sanitizers, wrapping malloc), and can make the next allocations of a thread fail. Link
// QuillaneAllocationCounter into a test program to use it; any thread.
#pragma once

#include <cstddef>

namespace quillane::test {

class AllocationCounter {
  public:
    // Allocations (operator new of every form, and malloc/calloc/realloc where wrapped) made so far by the
    // calling thread.
    static std::size_t allocationsOnThisThread() noexcept;
    // Whether malloc and friends are counted too (false in sanitizer builds, which own malloc).
    static bool countsMalloc() noexcept;
    // Makes the next n operator-new allocations of the calling thread fail: the throwing forms throw
    // std::bad_alloc, the nothrow forms answer null.
    static void failNextAllocations(std::size_t n) noexcept;
    // The same after letting the next `skip` allocations of the calling thread succeed.
    static void failAllocationsAfter(std::size_t skip, std::size_t n) noexcept;

    // The allocations the calling thread makes between construction and count().
    class Scope {
      public:
        Scope() noexcept : start_(allocationsOnThisThread()) {}
        std::size_t count() const noexcept { return allocationsOnThisThread() - start_; }

      private:
        std::size_t start_;
    };
};

} // namespace quillane::test
