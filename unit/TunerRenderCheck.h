// SPDX-License-Identifier: MIT
// TunerRenderCheck: the unit's thread tags as checks, in builds with assertions (the debug and sanitizer
// builds); nothing in the others. Enter/leave [render-thread], around each kernel's processing call;
// checkNotRendering from the [main-thread] operations on the capture state and from restartCapture.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

class TunerRenderCheck {
  public:
    // Enters for as long as it lives: one kernel's processing call.
    class Scope {
      public:
        explicit Scope(TunerRenderCheck& check) noexcept : check_(check) { check_.enter(); }
        ~Scope() { check_.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        TunerRenderCheck& check_;
    };

#ifndef NDEBUG
    // The kernels of one unit are called one after another: none is entered while another runs, which would
    // be a second thread rendering the unit, or a block callback calling back into its rendering.
    void enter() noexcept {
        if (depth_.fetch_add(1, std::memory_order_acq_rel) != 0)
            fail("TunerKernel::Process entered while another processing call of the unit is in progress");
    }
    void leave() noexcept {
        depth_.fetch_sub(1, std::memory_order_acq_rel);
    }
    // What changes the capture state outside a processing call assumes that none is in progress.
    void checkNotRendering(const char* what) const noexcept {
        if (depth_.load(std::memory_order_acquire) != 0) fail(what);
    }

  private:
    [[noreturn]] static void fail(const char* what) noexcept {
        std::fprintf(stderr, "TunerUnit: %s (a thread rule of the unit is broken)\n", what);
        std::abort();
    }
    std::atomic<unsigned> depth_{0};
#else
    void enter() noexcept {}
    void leave() noexcept {}
    void checkNotRendering(const char*) const noexcept {}
#endif
};
