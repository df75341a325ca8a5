// SPDX-License-Identifier: MIT
// The ring that takes the unit's blocks off the audio thread: blocks come out whole and in order, a full
// ring or a block longer than a slot is dropped and counted without waiting, and a producer and a consumer
// on two threads never see a torn block. [test-thread], plus one producer thread.
#include "host/session/BlockRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<Float32> block(UInt32 frames, float first) {
    std::vector<Float32> b(frames);
    for (UInt32 i = 0; i < frames; ++i)
        b[i] = first + float(i);
    return b;
}

TEST(BlockRing, HandsBlocksOnInOrderAndDropsWhatHasNoRoom) {
    BlockRing ring(3, 8);
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(ring.push(block(UInt32(5 + n), 100.0f * float(n)).data(), UInt32(5 + n), 10 * n, 48000));
    EXPECT_FALSE(ring.push(block(4, 0).data(), 4, 99, 48000)) << "a full ring";
    EXPECT_EQ(ring.dropped(), 1u);
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(ring.pop([&](const Float32* s, UInt32 frames, std::int64_t end, double rate) {
            EXPECT_EQ(frames, UInt32(5 + n));
            EXPECT_EQ(end, 10 * n);
            EXPECT_EQ(rate, 48000);
            EXPECT_EQ(std::vector<Float32>(s, s + frames), block(frames, 100.0f * float(n)));
        }));
    }
    // The freed slots take blocks again, the slot still held keeps its block.
    EXPECT_TRUE(ring.push(block(8, 7).data(), 8, 30, 44100));
    EXPECT_FALSE(ring.push(block(9, 0).data(), 9, 40, 44100)) << "longer than a slot";
    EXPECT_EQ(ring.dropped(), 2u);
    std::vector<std::int64_t> ends;
    while (ring.pop([&](const Float32*, UInt32, std::int64_t end, double) { ends.push_back(end); })) {
    }
    EXPECT_EQ(ends, (std::vector<std::int64_t>{20, 30}));
    EXPECT_FALSE(ring.pop([](const Float32*, UInt32, std::int64_t, double) { FAIL() << "an empty ring"; }));
}

// Every block that is not dropped arrives once, whole, in order; the producer is never held up.
TEST(BlockRing, ProducerAndConsumerOnTwoThreads) {
    constexpr int kBlocks = 20000;
    constexpr UInt32 kFrames = 64;
    BlockRing ring(4, kFrames);
    std::thread producer([&] {
        std::vector<Float32> b(kFrames);
        for (int n = 0; n < kBlocks; ++n) {
            for (UInt32 i = 0; i < kFrames; ++i)
                b[i] = float(n);
            ring.push(b.data(), kFrames, n, 48000);
        }
    });
    std::int64_t last = -1, received = 0;
    bool torn = false, disordered = false;
    const auto take = [&](const Float32* s, UInt32 frames, std::int64_t end, double) {
        for (UInt32 i = 0; i < frames; ++i)
            torn = torn || s[i] != float(end);
        disordered = disordered || end <= last;
        last = end;
        ++received;
    };
    while (last < kBlocks - 1 && std::int64_t(ring.dropped()) + received < kBlocks)
        ring.pop(take);
    producer.join();
    while (ring.pop(take)) {
    }
    EXPECT_FALSE(torn);
    EXPECT_FALSE(disordered);
    EXPECT_EQ(received + std::int64_t(ring.dropped()), kBlocks);
    EXPECT_GT(received, 0);
}

} // namespace
