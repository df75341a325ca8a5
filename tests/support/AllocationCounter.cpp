// SPDX-License-Identifier: MIT
// The replaced global allocation functions behind AllocationCounter. Every thread counts for itself in a
// thread_local of trivial type, so counting needs no lock and never allocates.
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
// Replaces operator new and delete for the whole program and, where permitted, wraps the malloc
// family. The forms of operator new meet in newImpl, which counts, decides whether to fail, and
// only then takes memory from malloc or posix_memalign; both kinds of block can go back through
// free. AllocationCounter merely reads and sets the calling thread's counters.
thread_local std::size_t tAllocations = 0;
thread_local std::size_t tFailuresToInject = 0;
// Used up before tFailuresToInject: with a skip of 2 and one failure, the third allocation fails
// and the fourth succeeds.
thread_local std::size_t tSuccessesBeforeFailing = 0;

// True when this allocation is to fail.
bool countOne() noexcept {
    // Counted before the decision, so a forced failure counts too.
    ++tAllocations;
    if (tFailuresToInject == 0) return false;
    if (tSuccessesBeforeFailing > 0) {
        --tSuccessesBeforeFailing;
        return false;
    }
    --tFailuresToInject;
    return true;
}

void* allocate(std::size_t size, std::size_t alignment) noexcept {
    // operator new must not answer null for size 0, but malloc(0) may, and newOrThrow would take
    // that for a failure.
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* p = nullptr;
    // posix_memalign reports errors through its result, so p is used only when that is 0.
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces sanitizers by macros, Clang through __has_feature. That test has its own nested
// #if because a preprocessor without it could not parse the call.
#define QUILLANE_WRAP_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLANE_WRAP_MALLOC 0
#endif
#endif
#ifndef QUILLANE_WRAP_MALLOC
#define QUILLANE_WRAP_MALLOC 1
#endif

#if QUILLANE_WRAP_MALLOC
// glibc's own entry points, which the wrappers below hand on to.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);

// Counted through operator new's own count: calls from there must not count twice.
thread_local bool tInsideNew = false;

extern "C" void* malloc(std::size_t size) {
    // Direct calls are only counted; injected failures do not reach them.
    if (!tInsideNew) ++tAllocations;
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    if (!tInsideNew) ++tAllocations;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    // Counts as one allocation even if the block is resized in place.
    if (!tInsideNew) ++tAllocations;
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) {
    __libc_free(p);
}
#endif

namespace {
void* newImpl(std::size_t size, std::size_t alignment) noexcept {
    if (countOne()) return nullptr;
#if QUILLANE_WRAP_MALLOC
    // Keeps the malloc inside allocate from counting a second time. It must be cleared afterwards,
    // or later direct calls on this thread would go uncounted; allocate is noexcept, so no
    // exception can skip that.
    tInsideNew = true;
    void* p = allocate(size, alignment);
    tInsideNew = false;
    return p;
#else
    return allocate(size, alignment);
#endif
}
void* newOrThrow(std::size_t size, std::size_t alignment) {
    void* p = newImpl(size, alignment);
    // A forced failure and real exhaustion both arrive here as null.
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

namespace quillane::test {
std::size_t AllocationCounter::allocationsOnThisThread() noexcept {
    return tAllocations;
}
bool AllocationCounter::countsMalloc() noexcept {
    return QUILLANE_WRAP_MALLOC != 0;
}
void AllocationCounter::failNextAllocations(std::size_t n) noexcept {
    // Clears a skip left by an earlier failAllocationsAfter, so that the very next allocation
    // fails. An n of 0 cancels pending failures.
    tSuccessesBeforeFailing = 0;
    tFailuresToInject = n;
}
void AllocationCounter::failAllocationsAfter(std::size_t skip, std::size_t n) noexcept {
    tSuccessesBeforeFailing = skip;
    tFailuresToInject = n;
}
} // namespace quillane::test

void* operator new(std::size_t size) {
    return newOrThrow(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return newOrThrow(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t al) {
    return newOrThrow(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return newOrThrow(size, std::size_t(al));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return newImpl(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return newImpl(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return newImpl(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return newImpl(size, std::size_t(al));
}

// The size, alignment and nothrow arguments of the forms below go unused, since free needs only
// the pointer and accepts null.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
