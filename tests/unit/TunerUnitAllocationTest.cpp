// SPDX-License-Identifier: MIT
// Proves that rendering the tuner allocates nothing at any frame count up to the maximum, from the first
// processing call after a reset and however the count changes, for each buffer layout; and that the counter
// does see the allocation a re-initialization for a larger maximum makes.
#include "support/AllocationCounter.h"
#include "unit/TunerHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace quillane::test;

struct Counter {
    UInt32 blocks = 0;
    static void deliver(void* context, const Float32*, UInt32) { ++static_cast<Counter*>(context)->blocks; }
};

struct LayoutCase {
    const char* label;
    UInt32 channels;
    bool interleaved, inPlace, unitBuffers;
    UInt32 frames;
};

class TunerUnitAllocations : public testing::TestWithParam<LayoutCase> {};

TEST_P(TunerUnitAllocations, NoneAtAnyFrameCountUpToTheMaximum) {
    const LayoutCase& c = GetParam();
    TunerHarness h(c.channels, 44100, c.interleaved, c.inPlace);
    Counter counter;
    const TunerBlockCallback cb = &Counter::deliver;
    void* const context = &counter;
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, context),
              noErr);
    AudioTimeStamp ts{};
    auto renderOnce = [&](UInt32 frames) {
        h.out.reset();
        if (c.unitBuffers) h.out.clearData();
        return h.unit->DoRender(nullptr, &ts, 0, frames, &h.out.list());
    };
    // The case's length, then a short call after it, one frame, none, the maximum, and back.
    const UInt32 lengths[] = {c.frames, c.frames / 2 + 1, 1, 0, AUBase::kDefaultMaxFramesPerSlice,
                              17,       c.frames};
    UInt64 frames = 0;
    for (const char* after : {"the first reset", "a second reset"}) {
        SCOPED_TRACE(after);
        // The harness has reset the unit once; the calls are counted from the first one after a reset.
        if (frames) {
            ASSERT_EQ(h.unit->DoReset(kAudioUnitScope_Global, 0), noErr);
        }
        const UInt32 blocksBefore = counter.blocks;
        UInt64 counted = 0;
        OSStatus status = noErr;
        quillane::test::AllocationCounter::Scope scope;
        for (int round = 0; round < 300 && status == noErr; ++round)
            for (UInt32 n : lengths) {
                status = renderOnce(n);
                counted += n;
            }
        const std::size_t allocations = scope.count();
        EXPECT_EQ(status, noErr);
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(counter.blocks - blocksBefore, UInt32(counted / 2405)) << "every frame went into a block";
        frames += counted;
    }

    // Re-initializing for a larger maximum reserves a larger mix, and the counter sees it.
    h.unit->DoCleanup();
    const UInt32 larger = 2 * AUBase::kDefaultMaxFramesPerSlice;
    ASSERT_EQ(setValue(*h.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, larger),
              noErr);
    quillane::test::AllocationCounter::Scope reinitialized;
    ASSERT_EQ(h.unit->DoInitialize(), noErr);
    EXPECT_GE(reinitialized.count(), 1u);
    EXPECT_EQ(h.unit->mixReserveFrames(), larger);
}

INSTANTIATE_TEST_SUITE_P(TunerUnit, TunerUnitAllocations,
                         testing::Values(LayoutCase{"SeparateInPlace512", 2, false, true, false, 512},
                                         LayoutCase{"SeparateOutOfPlace512", 2, false, false, false, 512},
                                         LayoutCase{"InterleavedOutOfPlace64", 2, true, false, false, 64},
                                         LayoutCase{"UnitBuffersInPlace4096", 2, false, true, true, 4096},
                                         LayoutCase{"MonoOutOfPlace333", 1, false, false, false, 333}),
                         quillane::test::ByLabel());

} // namespace
