// SPDX-License-Identifier: MIT
// Proves that rendering the tuner with an unchanged frame count allocates nothing, over many processing
// calls after a warm-up, for each buffer layout; and that the counter does see the allocation a new frame
// count makes.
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

TEST_P(TunerUnitAllocations, NoneWhileTheFrameCountStaysTheSame) {
    const LayoutCase& c = GetParam();
    TunerHarness h(c.channels, 44100, c.interleaved, c.inPlace);
    Counter counter;
    const TunerBlockCallback cb = &Counter::deliver;
    void* const context = &counter;
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, context),
              noErr);
    AudioTimeStamp ts{};
    auto renderOnce = [&] {
        h.out.reset();
        if (c.unitBuffers) h.out.clearData();
        return h.unit->DoRender(nullptr, &ts, 0, c.frames, &h.out.list());
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(renderOnce(), noErr);

    constexpr int kCalls = 2000;
    OSStatus status = noErr;
    quillane::test::AllocationCounter::Scope scope;
    for (int i = 0; i < kCalls && status == noErr; ++i)
        status = renderOnce();
    const std::size_t allocations = scope.count();
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(counter.blocks, UInt32(kCalls * c.frames / 2405 - 1));

    // A different frame count reallocates the mix buffer, and the counter sees it.
    quillane::test::AllocationCounter::Scope changed;
    ASSERT_EQ(h.unit->DoRender(nullptr, &ts, 0, c.frames / 2, &h.out.list()), noErr);
    EXPECT_GE(changed.count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TunerUnit, TunerUnitAllocations,
                         testing::Values(LayoutCase{"SeparateInPlace512", 2, false, true, false, 512},
                                         LayoutCase{"SeparateOutOfPlace512", 2, false, false, false, 512},
                                         LayoutCase{"InterleavedOutOfPlace64", 2, true, false, false, 64},
                                         LayoutCase{"UnitBuffersInPlace4096", 2, false, true, true, 4096},
                                         LayoutCase{"MonoOutOfPlace333", 1, false, false, false, 333}),
                         quillane::test::ByLabel());

} // namespace
