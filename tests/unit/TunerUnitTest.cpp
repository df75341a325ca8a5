// SPDX-License-Identifier: MIT
// Tests of TunerUnit and its kernel, driven through the base classes' render path: pass-through, mono mix,
// block assembly and delivery, reset and sample-rate rules, bypass and slices, registration properties,
// parameters, presets, the view and icon properties, and the behaviour at rates and allocations that fail.
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "unit/TunerHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

using namespace quillane::test;

// ---- Block length ----------------------------------------------------------------------------------------

TEST(TunerUnitBlockLength, FollowsTheRateTable) {
    // The lengths are the rate times 3/55 with the fraction cut off: 44100 x 3 / 55 = 2405.45
    // gives 2405, and 22050 gives 1202.7, hence 1202 and not 1203.
    const std::pair<Float64, UInt32> table[] = {{8000, 436},   {11025, 601},   {16000, 872},   {22050, 1202},
                                                {32000, 1745}, {44100, 2405},  {48000, 2618},  {88200, 4810},
                                                {96000, 5236}, {176400, 9621}, {192000, 10472}};
    for (auto [rate, frames] : table)
        EXPECT_EQ(TunerUnit::blockFramesForSampleRate(rate), frames) << rate << " Hz";
    // Below 55/3 Hz, and where the length would not fit in 32 bits, capture is off.
    for (Float64 rate :
         {18.3, 1.0, 1e-300, 0.0, -48000.0, 1e12, std::numeric_limits<Float64>::infinity(), std::nan("")})
        EXPECT_EQ(TunerUnit::blockFramesForSampleRate(rate), 0u) << rate << " Hz";
    // Just above the limit: 18.34 x 3 / 55 = 1.0004, so one frame. The 18.3 in the list above
    // gives 0.998 and therefore 0.
    EXPECT_EQ(TunerUnit::blockFramesForSampleRate(18.34), 1u);
}

// A unit that was only constructed already has the block length for 44100 Hz, but no mix buffer
// and no kernels. The getters must work in this state, before any format or initialization.
TEST(TunerUnitConstruction, DefaultsBeforeAnyHostCall) {
    TunerUnit unit(nullptr);
    EXPECT_EQ(unit.blockFrames(), 2405u);
    EXPECT_EQ(unit.blockWritePos(), 0u);
    EXPECT_FALSE(unit.hasMixBuffer());
    EXPECT_EQ(unit.numberOfKernels(), 0u);
    EXPECT_TRUE(unit.ProcessesInPlace());
    AudioUnitParameterID ids[4] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(unit.clientGetProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size),
              noErr);
    // Four IDs of four bytes each: the size coming back is what the property wrote, and it fills
    // the array exactly.
    EXPECT_EQ(size, 16u);
    for (AudioUnitParameterID i = 0; i < 4; ++i)
        EXPECT_EQ(ids[i], i);
    const Float32 defaults[] = {440.0f, 0.0f, 0.0f, 0.0f};
    for (AudioUnitParameterID i = 0; i < 4; ++i) {
        Float32 v = -1;
        EXPECT_EQ(unit.GetParameter(i, kAudioUnitScope_Global, 0, v), noErr);
        EXPECT_EQ(v, defaults[i]);
    }
    // Starts out non-null, so that reading null proves the getter wrote the unset value.
    TunerBlockCallback cb = &BlockLog::deliver;
    EXPECT_EQ(getValue(unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
    EXPECT_EQ(cb, nullptr);
}

// ---- Pass-through ----------------------------------------------------------------------------------------

struct PassCase {
    // The label names the test instance, and the three settings go straight to the harness
    // constructor.
    const char* label;
    UInt32 channels;
    bool interleaved, inPlace;
};

// Covers mono, separate and interleaved buffers, in place and out of place, because each takes the
// samples to the output by a different arrangement of memory.
class TunerPassThrough : public testing::TestWithParam<PassCase> {};

// Capture is registered while the audio is compared, so the test also shows that mixing into the
// block doesn't disturb the samples passing through, even where input and output share memory.
TEST_P(TunerPassThrough, IsBitIdentical) {
    const PassCase& c = GetParam();
    TunerHarness h(c.channels, 44100, c.interleaved, c.inPlace);
    // Noise with the awkward values mixed in: negative zero, a subnormal, infinities and a NaN payload.
    quillane::test::Noise noise(7);
    for (auto& ch : h.input.channels) {
        noise.fill(ch.data(), 4096);
        UInt32 nanBits = 0x7FC01234, subnormalBits = 0x00000042;
        // The bit patterns are copied in with memcpy, which keeps the payload and the sign exactly
        // as given. Frames 10 to 14 all fall in the first call.
        std::memcpy(&ch[10], &nanBits, 4);
        std::memcpy(&ch[11], &subnormalBits, 4);
        ch[12] = -0.0f;
        ch[13] = std::numeric_limits<Float32>::infinity();
        ch[14] = -std::numeric_limits<Float32>::infinity();
        // Cuts the harness's longer ramp down to the noise. The three calls below add up to 512 +
        // 1000 + 2584 = 4096 frames, so nothing but these samples is read.
        ch.resize(4096);
    }
    h.registerLog();
    for (UInt32 frames : {512u, 1000u, 2584u}) {
        // Taken before the call, because renderFrames advances the count of rendered frames.
        const UInt64 start = h.rendered;
        ASSERT_EQ(h.renderFrames(frames), noErr);
        for (UInt32 ch = 0; ch < c.channels; ++ch)
            for (UInt32 i = 0; i < frames; ++i) {
                const Float32 expected = h.input.sample(ch, start + i);
                // Compares bits, not values: == would call a NaN different from itself and -0
                // equal to +0.
                ASSERT_EQ(std::memcmp(&h.out.at(ch, i), &expected, 4), 0)
                    << "channel " << ch << " frame " << i;
            }
    }
    // 4096 frames hold one block of 2405 and 1691 frames of the next, so capture was running
    // during the comparison.
    EXPECT_EQ(h.log.blocks.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TunerUnit, TunerPassThrough,
                         testing::Values(PassCase{"InterleavedStereoOutOfPlace", 2, true, false},
                                         PassCase{"Interleaved3ChannelsOutOfPlace", 3, true, false},
                                         PassCase{"SeparateOutOfPlace", 2, false, false},
                                         PassCase{"SeparateInPlace", 2, false, true},
                                         PassCase{"InterleavedInPlace", 2, true, true},
                                         PassCase{"MonoOutOfPlace", 1, false, false}),
                         quillane::test::ByLabel());

// ---- Mono mix --------------------------------------------------------------------------------------------

struct MixCase {
    const char* label;
    UInt32 channels;
    bool interleaved;
};

// Checks the block's contents against a mean computed here one sample at a time, for one to three
// channels and for both buffer layouts.
class TunerMonoMix : public testing::TestWithParam<MixCase> {};

// The result must match bit for bit. Float addition depends on order, so the loop below adds
// channel 0 first and puts the new sample on the left, and the division comes once, after the last
// channel.
TEST_P(TunerMonoMix, IsTheSinglePrecisionMeanInChannelOrder) {
    const MixCase& c = GetParam();
    TunerHarness h(c.channels, 44100, c.interleaved);
    for (UInt32 ch = 0; ch < c.channels; ++ch) {
        // Every channel has its own noise, so a channel left out, taken twice or read from the
        // wrong buffer changes the mean.
        quillane::test::Noise noise(100 + ch, 1.0f + Float32(ch));
        noise.fill(h.input.channels[ch].data(), 2405);
        h.input.channels[ch].resize(2405);
    }
    h.registerLog();
    // The calls add up to 4 x 512 + 357 = 2405 frames, so exactly one block completes, at the last
    // frame of the last call.
    h.renderCalls({512, 512, 512, 512, 357});
    // The block is indexed next, so a missing delivery has to end the test here.
    ASSERT_EQ(h.log.blocks.size(), 1u);
    const auto& block = h.log.blocks[0];
    for (UInt32 i = 0; i < 2405; ++i) {
        Float32 sum = 0.0f;
        for (UInt32 ch = 0; ch < c.channels; ++ch)
            sum = h.input.channels[ch][i] + sum;
        const Float32 expected = sum / Float32(c.channels);
        ASSERT_EQ(std::memcmp(&block[i], &expected, 4), 0) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(TunerUnit, TunerMonoMix,
                         testing::Values(MixCase{"Mono", 1, false}, MixCase{"Stereo", 2, false},
                                         MixCase{"StereoInterleaved", 2, true},
                                         MixCase{"ThreeChannels", 3, false}),
                         quillane::test::ByLabel());

// The mix taken eight samples at a time gives the one-sample-at-a-time result bit for bit: calls of odd
// lengths (so that groups and the one-by-one tail fall at every offset of the block and the call), over
// values that expose any change of operation or order: -0 (which + 0 turns into +0), not-a-numbers with
// payloads of either sign, infinities of both signs (whose sum is not-a-number), sums that overflow, and
// subnormals; for a single channel, a power-of-two count (multiplied by the reciprocal) and three (divided).
class TunerMixLanes : public testing::TestWithParam<UInt32> {};

// Renders three blocks' worth of samples in calls of uneven length, checks the audio after each
// call, and then recomputes every frame of every block in a plain loop.
TEST_P(TunerMixLanes, GiveTheOneSampleResultAtEveryLengthAndOffset) {
    const UInt32 channels = GetParam();
    // Three whole blocks, 7215 frames, so the last call ends on a block boundary and no partial
    // block is left unchecked.
    constexpr UInt32 kFrames = 3 * 2405;
    // Makes a float from its bits, the way to name a NaN by sign and payload, which a numeric
    // literal can't do.
    auto fromBits = [](std::uint32_t bits) {
        Float32 f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    const Float32 specials[] = {-0.0f,
                                0.0f,
                                fromBits(0x7FC01234),
                                fromBits(0xFFC00042),
                                std::numeric_limits<Float32>::infinity(),
                                -std::numeric_limits<Float32>::infinity(),
                                std::numeric_limits<Float32>::max(),
                                std::numeric_limits<Float32>::denorm_min(),
                                -std::numeric_limits<Float32>::denorm_min(),
                                std::numeric_limits<Float32>::min()};
    TunerHarness h(channels, 44100);
    for (UInt32 ch = 0; ch < channels; ++ch) {
        Noise noise(7 + ch, 0.9f);
        auto& s = h.input.channels[ch];
        s.resize(kFrames);
        // The noise goes in first and the specials overwrite part of it. Channel 0 has them at
        // frames 0, 5, 10 and so on, channel 1 at 1, 7, 13: they first meet at frame 25, where
        // channel 0 holds the negative smallest subnormal and channel 1 the smallest normal
        // number.
        noise.fill(s.data(), kFrames);
        // Specials at frames that differ per channel, so that they meet ordinary values and one another.
        for (UInt32 i = ch; i < kFrames; i += 5 + ch)
            s[i] = specials[(i / 3 + ch) % std::size(specials)];
    }
    h.registerLog();
    // One round of these lengths is 600 frames. The block length is 8 x 300 + 5, so a block's end
    // falls inside a group of eight and shifts the groups that follow.
    const UInt32 lengths[] = {1, 7, 8, 9, 15, 17, 33, 63, 65, 129, 250, 3};
    for (UInt32 done = 0, k = 0; done < kFrames; ++k) {
        // Trims the last call to what remains: after twelve rounds 15 of the 7215 frames are left,
        // taken as 1, 7 and then 7 instead of 8.
        const UInt32 n = std::min(lengths[k % std::size(lengths)], kFrames - done);
        ASSERT_EQ(h.renderFrames(n), noErr);
        for (UInt32 ch = 0; ch < channels; ++ch)
            ASSERT_EQ(std::memcmp(&h.out.at(ch, 0), h.input.channels[ch].data() + done, n * sizeof(Float32)),
                      0)
                << "the audio changed in the call at frame " << done;
        done += n;
    }
    ASSERT_EQ(h.log.blocks.size(), 3u);
    for (UInt32 b = 0; b < 3; ++b)
        for (UInt32 i = 0; i < 2405; ++i) {
            // Blocks follow one another without a gap, so frame i of block b is input frame b x
            // 2405 + i.
            const UInt32 f = b * 2405 + i;
            Float32 sum = 0.0f;
            // Opposite infinities count as one more NaN, because adding them makes one. With a
            // single NaN in the sum there is nothing to choose between, and the bits are compared
            // as usual.
            int nans = 0; // not-a-numbers meeting in the sum: given or made of opposite infinities
            bool plusInfinity = false, minusInfinity = false;
            for (UInt32 ch = 0; ch < channels; ++ch) {
                const Float32 x = h.input.channels[ch][f];
                nans += std::isnan(x);
                plusInfinity = plusInfinity || x == std::numeric_limits<Float32>::infinity();
                minusInfinity = minusInfinity || x == -std::numeric_limits<Float32>::infinity();
                // Keeps the operand order of the unit's mix, with the new sample on the left and
                // the sum starting at +0. A lone -0 therefore comes out as +0, as it must in the
                // block.
                sum = x + sum;
            }
            // Always divides, also for the counts where the unit multiplies by the reciprocal. For
            // 2 and 4 the reciprocal is exact, so both ways round to the same float.
            const Float32 expected = sum / Float32(channels);
            // Which of two not-a-numbers an addition passes on is the compiler's choice of operand order
            // (any build's, the one-sample loop's as well): there the mean need only be not-a-number.
            if (nans + (plusInfinity && minusInfinity) >= 2) {
                ASSERT_TRUE(std::isnan(h.log.blocks[b][i])) << "frame " << f;
                continue;
            }
            ASSERT_EQ(std::memcmp(&h.log.blocks[b][i], &expected, 4), 0)
                << "frame " << f << ": " << h.log.blocks[b][i] << " for " << expected;
        }
}

INSTANTIATE_TEST_SUITE_P(TunerUnit, TunerMixLanes, testing::Values(1u, 2u, 3u, 4u),
                         [](const testing::TestParamInfo<UInt32>& p) {
                             // The parameter is a plain number without a label, so the name is
                             // built from it, as in 3Channels.
                             return std::to_string(p.param) + "Channels";
                         });

// ---- Block boundaries ------------------------------------------------------------------------------------

struct Delivery {
    UInt32 call;       // render call (0-based) during which the block was delivered
    UInt64 firstFrame; // the input frame of its first sample
};

// One sequence of render calls with the blocks it must produce. The deliveries are listed in
// order, and a block's length isn't listed because it follows from the sample rate.
struct BoundaryCase {
    const char* label;
    Float64 sampleRate;
    std::vector<UInt32> calls;
    std::vector<Delivery> deliveries;
    // Frames of the unfinished block left after the last call: everything rendered, less the
    // delivered blocks.
    UInt32 writePosAfter;
};

class TunerBlockBoundaries : public testing::TestWithParam<BoundaryCase> {};

// The input is a ramp, so a sample's value tells which frame it came from. Checking every sample
// against the ramp catches a lost, repeated or shifted frame anywhere in a block, not just a wrong
// count.
TEST_P(TunerBlockBoundaries, DeliverWholeBlocksAtTheRightFrames) {
    const BoundaryCase& c = GetParam();
    TunerHarness h(2, c.sampleRate);
    h.registerLog();
    for (UInt32 frames : c.calls)
        ASSERT_EQ(h.renderFrames(frames), noErr);
    // Comes from the same function the unit uses for its rate; the function's own values are
    // pinned by the rate table test.
    const UInt32 blockFrames = TunerUnit::blockFramesForSampleRate(c.sampleRate);
    // Both lists are indexed in step below, so unequal lengths have to stop the test.
    ASSERT_EQ(h.log.blocks.size(), c.deliveries.size());
    for (std::size_t b = 0; b < c.deliveries.size(); ++b) {
        SCOPED_TRACE(testing::Message() << "block " << b);
        EXPECT_EQ(h.log.duringCall[b], c.deliveries[b].call);
        ASSERT_EQ(h.log.blocks[b].size(), blockFrames);
        // Exact equality holds because the stereo mean is n + 1/8: frame 2405 gives (2405 +
        // 2405.25) / 2 = 2405.125, which a float represents exactly.
        for (UInt32 i = 0; i < blockFrames; ++i)
            ASSERT_EQ(h.log.blocks[b][i], rampMono(2, c.deliveries[b].firstFrame + i)) << "sample " << i;
    }
    EXPECT_EQ(h.unit->blockWritePos(), c.writePosAfter);
}

// In ChangingFrameCounts the first five calls make 2407 frames, so the block ends in call 4 with 2
// frames over. The next 2405 complete the second block and leave 2 again. In
// SeveralBlocksInOneCall nine blocks of 436 take 3924 of the 4096 frames, and 172 remain.
INSTANTIATE_TEST_SUITE_P(
    TunerUnit, TunerBlockBoundaries,
    testing::Values(
        // The first block completes at frame 357 of the fifth call (4 x 512 + 357 = 2405).
        BoundaryCase{"Calls512", 44100, std::vector<UInt32>(10, 512), {{4, 0}, {9, 2405}}, 5120 - 2 * 2405},
        BoundaryCase{"FourCallsNoBlock", 44100, {512, 512, 512, 512}, {}, 2048},
        // One call longer than the block: one delivery, the last 1691 frames begin the next block.
        BoundaryCase{"One4096", 44100, {4096}, {{0, 0}}, 1691},
        BoundaryCase{"FrameCountZero", 44100, {0, 0}, {}, 0},
        // A new frame count reallocates the mix: nothing of the previous call leaks into the next.
        BoundaryCase{"ChangingFrameCounts", 44100, {100, 2000, 0, 300, 7, 2405}, {{4, 0}, {5, 2405}}, 2},
        BoundaryCase{
            "SeveralBlocksInOneCall",
            8000,
            {4096},
            {{0, 0}, {0, 436}, {0, 872}, {0, 1308}, {0, 1744}, {0, 2180}, {0, 2616}, {0, 3052}, {0, 3488}},
            4096 - 9 * 436}),
    quillane::test::ByLabel());

// A call without frames still runs through the kernels: the mix exists afterwards with length 0,
// and the channel count is back at 0, ready for the next call.
TEST(TunerUnitKernel, FrameCountZeroLeavesAnEmptyMixBufferAndClearsTheCount) {
    TunerHarness h;
    ASSERT_EQ(h.renderFrames(0), noErr);
    EXPECT_TRUE(h.unit->hasMixBuffer());
    EXPECT_EQ(h.unit->mixFrames(), 0u);
    EXPECT_EQ(h.unit->mixedChannels(), 0u);
}

// ---- Registration ----------------------------------------------------------------------------------------

TEST(TunerUnitDelivery, NeedsBothCallbackAndContext) {
    // The two switches are passed to registerLog, which sets both properties each time and writes
    // null for a switch that is off.
    struct Case {
        bool callback, context;
        std::size_t delivered;
    };
    for (const Case& c :
         {Case{false, false, 0}, Case{true, false, 0}, Case{false, true, 0}, Case{true, true, 2}}) {
        SCOPED_TRACE(testing::Message() << "callback " << c.callback << " context " << c.context);
        TunerHarness h;
        h.registerLog(c.callback, c.context);
        // 4910 frames are two blocks and 100 frames over, so the write position ends at 100 in all
        // four cases, also where no block is delivered.
        h.renderCalls({2405, 2405, 100});
        EXPECT_EQ(h.log.blocks.size(), c.delivered);
        EXPECT_EQ(h.unit->blockWritePos(), 100u) << "the block wraps whether or not it is delivered";
    }
}

TEST(TunerUnitDelivery, ClearingTheRegistrationStopsDelivery) {
    TunerHarness h;
    h.registerLog();
    h.renderCalls({2405});
    // Clears both by writing null pointers of full size. Setting the property with no data at all
    // is refused, as the CallbackRemoval case shows.
    h.registerLog(false, false);
    h.renderCalls({2405});
    EXPECT_EQ(h.log.blocks.size(), 1u);
}

// One attempt to set a registration property. The scope is the one used for setting; reading back
// is done in global scope.
struct RegistrationCase {
    const char* label;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    UInt32 size; // bytes handed over (0: removal with no data)
    OSStatus status;
    bool changes;
};

class TunerRegistrationProperties : public testing::TestWithParam<RegistrationCase> {};

// A refused set must leave the stored value at null, and a longer value is accepted with its first
// eight bytes taken.
TEST_P(TunerRegistrationProperties, StoreEightBytesOrRefuse) {
    const RegistrationCase& c = GetParam();
    TunerUnit unit(nullptr);
    UInt8 value[16];
    // A recognisable pattern, not a real address. The unit is never rendered here, so nothing
    // follows it as a callback or a context.
    const UInt64 bits = 0x0000123456789AB0;
    std::memcpy(value, &bits, 8);
    // Fills the second half with other bytes, so that taking the wrong eight bytes of a 16-byte
    // value would be seen.
    std::memset(value + 8, 0xEE, 8);
    EXPECT_EQ(unit.clientSetProperty(c.id, c.scope, 0, c.size ? value : nullptr, c.size), c.status);
    // Neither zero nor the pattern, so a getter that wrote nothing fails whichever result is
    // expected.
    UInt64 stored = 1;
    UInt32 size = 8;
    ASSERT_EQ(unit.clientGetProperty(c.id, kAudioUnitScope_Global, 0, &stored, &size), noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(stored, c.changes ? bits : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    TunerUnit, TunerRegistrationProperties,
    testing::Values(RegistrationCase{"Callback", kTunerProperty_BlockCallback, kAudioUnitScope_Global, 8,
                                     noErr, true},
                    RegistrationCase{"ContextLongerValue", kTunerProperty_BlockCallbackContext,
                                     kAudioUnitScope_Global, 16, noErr, true},
                    RegistrationCase{"CallbackShortValue", kTunerProperty_BlockCallback,
                                     kAudioUnitScope_Global, 4, kAudioUnitErr_InvalidPropertyValue, false},
                    RegistrationCase{"ContextShortValue", kTunerProperty_BlockCallbackContext,
                                     kAudioUnitScope_Global, 7, kAudioUnitErr_InvalidPropertyValue, false},
                    RegistrationCase{"CallbackRemoval", kTunerProperty_BlockCallback, kAudioUnitScope_Global,
                                     0, kAudioUnitErr_InvalidPropertyValue, false},
                    RegistrationCase{"ContextOutputScope", kTunerProperty_BlockCallbackContext,
                                     kAudioUnitScope_Output, 8, kAudioUnitErr_InvalidProperty, false}),
    quillane::test::ByLabel());

// Checks what a host learns about the two properties without setting them, and that a set tells
// the listener.
TEST(TunerUnitRegistration, InformationAndListeners) {
    TunerUnit unit(nullptr);
    for (AudioUnitPropertyID id : {kTunerProperty_BlockCallback, kTunerProperty_BlockCallbackContext}) {
        UInt32 size = 0;
        bool writable = false;
        // Element 3 is accepted: in global scope the element doesn't matter to these properties.
        // The input scope is refused just below.
        EXPECT_EQ(unit.DispatchGetPropertyInfo(id, kAudioUnitScope_Global, 3, size, writable), noErr) << id;
        EXPECT_EQ(size, 8u);
        EXPECT_TRUE(writable);
        EXPECT_EQ(unit.DispatchGetPropertyInfo(id, kAudioUnitScope_Input, 0, size, writable),
                  kAudioUnitErr_InvalidProperty);
    }
    // A listener is a plain function with a user pointer, so the counter passes itself as that
    // pointer and gets it back in proc.
    struct Count {
        int calls = 0;
        static void proc(void* c, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
            ++static_cast<Count*>(c)->calls;
        }
    } count;
    ASSERT_EQ(unit.AddPropertyListener(kTunerProperty_BlockCallbackContext, &Count::proc, &count), noErr);
    void* context = &count;
    EXPECT_EQ(setValue(unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, context), noErr);
    // One successful set must notify exactly once.
    EXPECT_EQ(count.calls, 1);
}

// ---- Reset, sample rate, channel count -------------------------------------------------------------------

TEST(TunerUnitReset, DropsThePartialBlock) {
    TunerHarness h;
    h.registerLog();
    h.renderCalls({512, 488});
    ASSERT_EQ(h.unit->DoReset(kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(h.unit->blockWritePos(), 0u);
    // The mix buffer goes with the partial block. It is back once the next call has run.
    EXPECT_FALSE(h.unit->hasMixBuffer());
    // 4 x 512 + 356 = 2404 frames. Had any of the 1000 earlier frames been kept, a block would
    // already be out.
    h.renderCalls({512, 512, 512, 512, 356});
    EXPECT_TRUE(h.log.blocks.empty()) << "one frame short of a block since the reset";
    h.renderCalls({1});
    ASSERT_EQ(h.log.blocks.size(), 1u);
    // The harness's ramp keeps running across the reset, so the first block after it must begin at
    // frame 1000 and end at 3404.
    EXPECT_EQ(h.log.blocks[0].front(), rampMono(2, 1000));
    EXPECT_EQ(h.log.blocks[0].back(), rampMono(2, 1000 + 2404));
}

// Initialization and reset have separate jobs here: initializing at a new rate keeps the block
// length and the frames collected so far, and only the reset takes up the new length.
TEST(TunerUnitReset, ANewSampleRateTakesEffectOnlyAtReset) {
    TunerHarness h;
    h.registerLog();
    h.renderCalls({1000});
    h.unit->DoCleanup();
    ASSERT_EQ(setStreamFormats(*h.unit, 48000, 2), noErr);
    ASSERT_EQ(h.unit->DoInitialize(), noErr);
    EXPECT_EQ(h.unit->blockFrames(), 2405u);
    EXPECT_EQ(h.unit->blockWritePos(), 1000u) << "initialization keeps the partial block";
    // Completes the block at the old length, 1000 + 1405 = 2405, although the unit already runs at
    // 48000 Hz.
    h.renderCalls({1405});
    ASSERT_EQ(h.log.blocks.size(), 1u);
    EXPECT_EQ(h.log.blocks[0].size(), 2405u);

    ASSERT_EQ(h.unit->DoReset(kAudioUnitScope_Global, 0), noErr);
    // 48000 x 3 / 55 = 2618.18, cut to 2618.
    EXPECT_EQ(h.unit->blockFrames(), 2618u);
    h.renderCalls({2618});
    ASSERT_EQ(h.log.blocks.size(), 2u);
    EXPECT_EQ(h.log.blocks[1].size(), 2618u);
    // The second block starts at input frame 2405, right after the first, since the reset found no
    // partial block to drop.
    EXPECT_EQ(h.log.blocks[1].front(), rampMono(2, 2405));
}

// A block begun in stereo is finished in mono. The mix must be completed after the last channel of
// the current format, and the mean taken over the current number of channels.
TEST(TunerUnitReset, TheLastChannelFollowsTheNewChannelCount) {
    TunerHarness h(2);
    h.registerLog();
    h.renderCalls({1000});
    h.unit->DoCleanup();
    ASSERT_EQ(setStreamFormats(*h.unit, 44100, 1), noErr);
    ASSERT_EQ(h.unit->DoInitialize(), noErr);
    ASSERT_EQ(h.unit->numberOfKernels(), 1u);
    // The harness's own output list has two channels, so the mono call needs a list of its own and
    // goes around renderFrames.
    BufferList mono(1, 1405, false);
    ASSERT_EQ(render(*h.unit, mono, 1405), noErr);
    ASSERT_EQ(h.log.blocks.size(), 1u);
    // The single kernel flushes every call and divides by 1: the channel-0 samples themselves.
    EXPECT_EQ(h.log.blocks[0][999], rampMono(2, 999));
    // The change of format shows in the values: the stereo half ends with 999.125, and the mono
    // half begins with exactly 1000.
    EXPECT_EQ(h.log.blocks[0][1000], rampMono(1, 1000));
    EXPECT_EQ(h.log.blocks[0][2404], rampMono(1, 2404));
}

// ---- Bypass and slices -----------------------------------------------------------------------------------

TEST(TunerUnitBypass, MixesNothingAndResumesWhereItStopped) {
    TunerHarness h;
    h.registerLog();
    h.renderCalls({1000});
    ASSERT_EQ(setValue(*h.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32(1)),
              noErr);
    h.renderCalls({4096, 4096});
    EXPECT_TRUE(h.log.blocks.empty());
    // The position hasn't moved although 8192 frames went by.
    EXPECT_EQ(h.unit->blockWritePos(), 1000u);
    // The second bypassed call began at frame 1000 + 4096 = 5096, so its frame 7 is input frame
    // 5103.
    EXPECT_EQ(h.out.at(1, 7), h.input.sample(1, 5096 + 7)) << "the audio still passes";
    ASSERT_EQ(setValue(*h.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32(0)),
              noErr);
    h.renderCalls({1405});
    ASSERT_EQ(h.log.blocks.size(), 1u);
    EXPECT_EQ(h.log.blocks[0][999], rampMono(2, 999));
    // Sample 1000 of the block comes from input frame 9192: the 8192 bypassed frames are a gap in
    // the block, with no silence put in their place.
    EXPECT_EQ(h.log.blocks[0][1000], rampMono(2, 1000 + 8192));
}

// Parameter events inside a call split its processing into slices, and every slice goes through
// the kernels like a short call. The captured block must look as if there had been no split.
TEST(TunerUnitSlices, ScheduledParametersSplitProcessingWithoutDisturbingCapture) {
    TunerHarness h;
    h.registerLog();
    AudioUnitParameterEvent events[2] = {};
    for (auto& e : events) {
        e.scope = kAudioUnitScope_Global;
        e.parameter = kParam_Tonic;
        e.eventType = kParameterEvent_Immediate;
    }
    // The first number is the frame offset within the call, the second the value. Offsets 100 and
    // 300 cut 512 frames into slices of 100, 200 and 212.
    events[0].eventValues.immediate = {100, 3.0f};
    events[1].eventValues.immediate = {300, 5.0f};
    for (int call = 0; call < 5; ++call) {
        // Scheduled anew before each call, as the events belong to the render call that follows
        // them.
        ASSERT_EQ(h.unit->ScheduleParameter(events, 2), noErr);
        ASSERT_EQ(h.renderFrames(512), noErr);
        EXPECT_EQ(h.unit->mixFrames(), 212u) << "the last slice of the call was 212 frames";
    }
    Float32 tonic = 0;
    EXPECT_EQ(h.unit->GetParameter(kParam_Tonic, kAudioUnitScope_Global, 0, tonic), noErr);
    // The later event wins, so after a call the parameter holds the second value.
    EXPECT_EQ(tonic, 5.0f);
    // Five calls give 2560 frames, that is one block and 155 frames over.
    ASSERT_EQ(h.log.blocks.size(), 1u);
    for (UInt32 i = 0; i < 2405; ++i)
        ASSERT_EQ(h.log.blocks[0][i], rampMono(2, i)) << i;
    // The output list holds the last call, which began at frame 4 x 512 = 2048.
    for (UInt32 i = 0; i < 512; ++i)
        ASSERT_EQ(h.out.at(0, i), h.input.sample(0, 2048 + i));
}

// ---- Parameters ------------------------------------------------------------------------------------------

struct ParameterInfoCase {
    // The expected answer for one parameter. The limits are information for the host only: the
    // unit stores values outside them unchanged.
    AudioUnitParameterID id;
    const char* name;
    AudioUnitParameterUnit unit;
    Float32 min, max, def;
};

// Compares every parameter's description field by field, including those that must come back
// empty.
TEST(TunerUnitParameters, InformationForEachParameter) {
    TunerUnit unit(nullptr);
    UInt32 maxBits;
    const Float32 max0 = 499.9f;
    std::memcpy(&maxBits, &max0, 4);
    // Pins the exact float behind the upper limit, since 499.9 has no exact representation and the
    // comparison with maxValue below is exact.
    EXPECT_EQ(maxBits, 0x43F9F333u);
    for (const ParameterInfoCase& c :
         {ParameterInfoCase{0, "Reference Pitch", kAudioUnitParameterUnit_Hertz, 349.0f, 499.9f, 440.0f},
          ParameterInfoCase{1, "Tuning", kAudioUnitParameterUnit_Indexed, 0, 31, 0},
          ParameterInfoCase{2, "Tonic", kAudioUnitParameterUnit_Indexed, 0, 11, 0},
          ParameterInfoCase{3, "Transpose", kAudioUnitParameterUnit_Indexed, -11, 11, 0}}) {
        SCOPED_TRACE(c.name);
        AudioUnitParameterInfo info;
        // Fills the struct with a pattern first, so that a field the unit doesn't write can't pass
        // as null or zero by chance.
        std::memset(&info, 0xAB, sizeof info);
        UInt32 size = sizeof info;
        ASSERT_EQ(unit.clientGetProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, c.id,
                                         &info, &size),
                  noErr);
        EXPECT_STREQ(info.name, c.name);
        char cfName[64] = {};
        ASSERT_TRUE(CFStringGetCString(info.cfNameString, cfName, sizeof cfName, kCFStringEncodingUTF8));
        EXPECT_STREQ(cfName, c.name);
        // Compares the whole flag word, so a flag too many fails as well as one missing.
        EXPECT_EQ(info.flags, 0xC8000000u);
        EXPECT_EQ(info.unit, c.unit);
        EXPECT_EQ(info.minValue, c.min);
        EXPECT_EQ(info.maxValue, c.max);
        EXPECT_EQ(info.defaultValue, c.def);
        EXPECT_EQ(info.unitName, nullptr);
        EXPECT_EQ(info.clumpID, 0u);
    }
}

// Covers wrong scopes, the first ID past the last parameter, and a value beyond the stated range.
TEST(TunerUnitParameters, ErrorsAndUnclampedValues) {
    TunerUnit unit(nullptr);
    struct InfoError {
        AudioUnitScope scope;
        AudioUnitParameterID id;
    };
    for (const InfoError& e : {InfoError{kAudioUnitScope_Input, 0}, InfoError{kAudioUnitScope_Global, 4},
                               InfoError{kAudioUnitScope_Output, 3}}) {
        AudioUnitParameterInfo info{};
        EXPECT_EQ(unit.GetParameterInfo(e.scope, e.id, info), kAudioUnitErr_InvalidParameter)
            << e.scope << "/" << e.id;
        // The info started out zeroed, so these two flags were written even though the call ends
        // in an error.
        EXPECT_EQ(info.flags, kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable);
    }
    Float32 value = 0;
    EXPECT_EQ(unit.SetParameter(kParam_Tuning, kAudioUnitScope_Global, 0, 40.0f, 0), noErr);
    EXPECT_EQ(unit.GetParameter(kParam_Tuning, kAudioUnitScope_Global, 0, value), noErr);
    EXPECT_EQ(value, 40.0f) << "stored unchanged, not clamped to 31";
    // IDs run from 0 to 3, so 4 is the first that doesn't exist.
    EXPECT_EQ(unit.GetParameter(4, kAudioUnitScope_Global, 0, value), kAudioUnitErr_InvalidParameter);

    CFArrayRef strings = nullptr;
    UInt32 size = sizeof strings;
    // The parameter is of the indexed kind, yet the unit offers no names for its values.
    EXPECT_EQ(unit.clientGetProperty(kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global,
                                     kParam_Tonic, &strings, &size),
              kAudioUnitErr_InvalidProperty);
    // The string conversions are not announced.
    for (AudioUnitPropertyID id :
         {kAudioUnitProperty_ParameterStringFromValue, kAudioUnitProperty_ParameterValueFromString}) {
        bool writable = false;
        EXPECT_EQ(unit.DispatchGetPropertyInfo(id, kAudioUnitScope_Global, 0, size, writable),
                  kAudioUnitErr_InvalidProperty);
    }
}

// ---- Version, tail, latency ------------------------------------------------------------------------------

TEST(TunerUnitProperties, VersionTailAndLatency) {
    TunerUnit unit(nullptr);
    EXPECT_EQ(unit.Version(), 0x00020200u);
    Float64 seconds = -1;
    EXPECT_EQ(getValue(unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, seconds), noErr);
    EXPECT_EQ(seconds, 0.0);
    // Set back to -1 so that the zero read for the tail can't stand in for the latency.
    seconds = -1;
    EXPECT_EQ(getValue(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, seconds), noErr);
    EXPECT_EQ(seconds, 0.0);
}

// Sets the view and the icon property side by side for a unit whose bundle isn't found: the view
// property is announced all the same and fails only when read, while the icon property isn't even
// announced.
TEST(TunerUnitProperties, ViewPropertyScopeAndMissingBundle) {
    TunerUnit unit(nullptr);
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    EXPECT_EQ(unit.clientGetProperty(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Output, 0, &info, &size),
              kAudioUnitErr_InvalidProperty);
    UInt32 infoSize = 0;
    // Starts as true, so the false expected below has to be written by the call.
    bool writable = true;
    EXPECT_EQ(unit.DispatchGetPropertyInfo(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, infoSize,
                                           writable),
              noErr);
    // The struct is two pointers here, the bundle location and one class name, so 16 bytes.
    EXPECT_EQ(infoSize, 16u);
    EXPECT_FALSE(writable);
    // No bundle with the unit's identifier is known to this test program.
    size = sizeof info;
    EXPECT_EQ(unit.clientGetProperty(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size),
              kAudio_FileNotFoundError);
    EXPECT_EQ(unit.DispatchGetPropertyInfo(kAudioUnitProperty_IconLocation, kAudioUnitScope_Global, 0,
                                           infoSize, writable),
              kAudioUnitErr_InvalidProperty);
}

// ---- Presets ---------------------------------------------------------------------------------------------

TEST(TunerUnitPresets, SavedAndRestoredIntoAFreshUnit) {
    TunerUnit source(nullptr);
    CFPropertyListRef defaults = nullptr;
    ASSERT_EQ(getValue(source, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, defaults), noErr);
    CFStringRef dataKey = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    // A lookup in the dictionary returns a borrowed reference. The data is valid only while the
    // dictionary lives, so it is compared before the dictionary is released.
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(defaults), dataKey));
    const std::vector<UInt8> expected = {0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                                         0, 0x43, 0xDC, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                         0, 2,    0,    0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    // The next line builds a vector over 44 bytes, so a shorter result has to stop the test first.
    ASSERT_EQ(CFDataGetLength(data), 44);
    // Compares the saved state byte for byte, so any change to its layout, byte order or default
    // values fails here.
    EXPECT_EQ(std::vector<UInt8>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + 44), expected);
    CFRelease(defaults);

    ASSERT_EQ(source.SetParameter(kParam_ReferencePitch, kAudioUnitScope_Global, 0, 442.0f, 0), noErr);
    ASSERT_EQ(source.SetParameter(kParam_Tonic, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
    TunerBlockCallback cb = &BlockLog::deliver;
    // Set before the second save, so that the registration would have its chance to get into the
    // preset.
    ASSERT_EQ(setValue(source, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
    CFPropertyListRef preset = nullptr;
    ASSERT_EQ(getValue(source, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, preset), noErr);

    TunerUnit fresh(nullptr);
    ASSERT_EQ(setValue(fresh, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, preset), noErr);
    // Includes the two parameters that weren't changed: restoring must leave them at their
    // defaults.
    const std::pair<AudioUnitParameterID, Float32> restored[] = {{kParam_ReferencePitch, 442.0f},
                                                                 {kParam_Tuning, 0.0f},
                                                                 {kParam_Tonic, 3.0f},
                                                                 {kParam_Transpose, 0.0f}};
    for (auto [id, value] : restored) {
        Float32 v = -1;
        EXPECT_EQ(fresh.GetParameter(id, kAudioUnitScope_Global, 0, v), noErr);
        EXPECT_EQ(v, value) << "parameter " << id;
    }
    // Non-null at first, so that the null read back must come from the fresh unit.
    TunerBlockCallback freshCb = &BlockLog::deliver;
    EXPECT_EQ(getValue(fresh, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, freshCb), noErr);
    EXPECT_EQ(freshCb, nullptr) << "the registration is not part of a preset";
    CFRelease(preset);
    CFRelease(dataKey);
}

// ---- Thread tags ---------------------------------------------------------------------------------------

// What a block callback does against the unit's thread rules: it runs inside the last kernel's processing
// call, so it may not render the unit again, reset or uninitialize it or restart its capture. Builds with
// assertions stop there with the rule named; the others leave the rules to the host, and have no such test.
#ifndef NDEBUG
struct RuleBreach {
    const char* label;
    // A plain function pointer. The lambdas in the table convert to it because they capture
    // nothing.
    void (*act)(TunerHarness&);
    // Matched as a regular expression against what the process writes to its error output as it
    // dies, so it must follow the wording of the assertion.
    const char* message;
};

class TunerUnitThreadTags : public testing::TestWithParam<RuleBreach> {};

TEST_P(TunerUnitThreadTags, ABlockCallbackThatBreaksARuleStopsABuildWithAssertions) {
    // In this style gtest starts the test program again for the death check, so the child runs
    // this test from its beginning, setup included.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Carries the harness and the rule to break through the single context pointer a callback
    // gets.
    struct Breaker {
        TunerHarness* harness;
        const RuleBreach* breach;
        static void deliver(void* context, const Float32*, UInt32) {
            auto& self = *static_cast<Breaker*>(context);
            self.breach->act(*self.harness);
        }
    };
    TunerHarness h;
    Breaker breaker{&h, &GetParam()};
    const TunerBlockCallback cb = &Breaker::deliver;
    void* const context = &breaker;
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, context),
              noErr);
    h.renderCalls({2000}); // no block yet, and every rule kept
    // The 405th frame of this call completes the block, 2000 + 405 = 2405, and the callback runs
    // while the kernel is still processing. The process that dies is a child, so the harness here
    // stays usable and is destroyed normally.
    EXPECT_DEATH(h.renderCalls({1000}), GetParam().message);
}

// One row for each forbidden call, with the message that names the rule. The first renders only 64
// frames: entering the kernel a second time is enough, and no further block is needed.
INSTANTIATE_TEST_SUITE_P(
    Callback, TunerUnitThreadTags,
    testing::Values(RuleBreach{"RendersTheUnit", [](TunerHarness& h) { h.renderFrames(64); },
                               "TunerKernel::Process entered while another processing call"},
                    RuleBreach{"ResetsTheUnit",
                               [](TunerHarness& h) { h.unit->DoReset(kAudioUnitScope_Global, 0); },
                               "TunerKernel::Reset called during a processing call"},
                    RuleBreach{"UninitializesTheUnit", [](TunerHarness& h) { h.unit->DoCleanup(); },
                               "TunerUnit::Cleanup called during a processing call"},
                    RuleBreach{"RestartsTheCapture", [](TunerHarness& h) { h.unit->restartCapture(0); },
                               "TunerUnit::restartCapture called during a processing call"}),
    ByLabel());
#endif

// ---- Rates and allocations that fail ---------------------------------------------------------------------

TEST(TunerUnitRobustness, ARateWithBlockLengthZeroPassesAudioAndDeliversNothing) {
    TunerHarness h(2, 10.0);
    h.registerLog();
    EXPECT_EQ(h.unit->blockFrames(), 0u);
    EXPECT_FALSE(h.unit->captureEnabled());
    // Calls with many frames, none and a few must all work without capture.
    h.renderCalls({4096, 0, 17});
    EXPECT_TRUE(h.log.blocks.empty());
    // The last call began at frame 4096, because the empty call before it moved nothing.
    EXPECT_EQ(h.out.at(1, 16), h.input.sample(1, 4096 + 16));
    EXPECT_EQ(h.unit->mixedChannels(), 0u);
}

// The mix is reserved at initialization, for the most frames a call may have: a reserve that cannot be had is
// the memory error the base answers for its own buffers, and the unit stays as it was, uninitialized.
TEST(TunerUnitRobustness, AFailedMixReservationFailsInitializationAndLosesNothing) {
    // The 8192 sizes only the harness's output list. The unit itself starts with its default
    // maximum, so its first reserve is for 4096 frames.
    TunerHarness h(2, 44100, false, false, 8192);
    h.registerLog();
    // Leaves 100 frames in the block, whose survival is checked at the end.
    h.renderCalls({100});
    h.unit->DoCleanup();
    const UInt32 larger = 8192;
    ASSERT_EQ(setValue(*h.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, larger),
              noErr);
    // Refuses one allocation, the next to be made. Nothing that allocates may come between this
    // line and the call under test.
    quillane::test::AllocationCounter::failNextAllocations(1);
    EXPECT_EQ(h.unit->DoInitialize(), kAudio_MemFullError); // a larger reserve is needed, and cannot be had
    // Disarms the failure, so that one not used up can't hit a later allocation.
    quillane::test::AllocationCounter::failNextAllocations(0);
    EXPECT_FALSE(h.unit->IsInitialized());
    EXPECT_EQ(h.unit->numberOfKernels(), 0u);
    // The earlier, smaller reserve is still there: a failed attempt doesn't cost the unit the
    // memory it had.
    EXPECT_EQ(h.unit->mixReserveFrames(), 4096u);
    // Renders zero frames, so the harness's position on the ramp stays at 100 for the calls that
    // follow.
    EXPECT_EQ(h.renderFrames(0), kAudioUnitErr_Uninitialized);

    ASSERT_EQ(h.unit->DoInitialize(), noErr);
    EXPECT_EQ(h.unit->mixReserveFrames(), larger);
    EXPECT_TRUE(h.unit->hasMixBuffer()) << "initialization keeps the capture state";
    h.renderCalls({8192});
    // 100 + 8192 = 8292 frames, which is three blocks and 1077 frames over.
    ASSERT_EQ(h.log.blocks.size(), 3u);
    EXPECT_EQ(h.log.blocks[0][99], rampMono(2, 99));
    EXPECT_EQ(h.log.blocks[0][100], rampMono(2, 100)) << "the block under assembly survived";
    // The last sample of the third block is input frame 7214, so the blocks follow the earlier 100
    // frames without a gap.
    EXPECT_EQ(h.log.blocks[2][2404], rampMono(2, 3 * 2405 - 1));
}

// Only a host that breaks its own maximum makes a call longer than the reserve (the base refuses one through
// the render call): it passes its audio through, is left out of the capture as if not made, and allocates
// nothing; the next calls take the mix from the reserve again.
TEST(TunerUnitRobustness, ACallLongerThanTheReserveSkipsCaptureForThatCallOnly) {
    TunerHarness h(2, 44100, false, false, 256);
    // The maximum is changed while the unit is uninitialized, and the reserve follows it at the
    // next initialization.
    h.unit->DoCleanup();
    const UInt32 maxFrames = 256;
    ASSERT_EQ(
        setValue(*h.unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, maxFrames),
        noErr);
    ASSERT_EQ(h.unit->DoInitialize(), noErr);
    h.registerLog();
    h.renderCalls({100});

    BufferList overlongIn(2, 300, false), overlongOut(2, 300, false);
    overlongIn.fill(-1.0f); // a value the ramp never has: a frame of it in a block would show
    AudioUnitRenderActionFlags flags = 0;
    quillane::test::AllocationCounter::Scope allocations;
    // Calls the processing function directly, since the render call would refuse 300 frames
    // against a maximum of 256.
    ASSERT_EQ(h.unit->ProcessBufferLists(flags, overlongIn.list(), overlongOut.list(), 300), noErr);
    EXPECT_EQ(allocations.count(), 0u);
    // The mix is given up for this call, but the frames already collected in the block stay.
    EXPECT_FALSE(h.unit->hasMixBuffer());
    EXPECT_EQ(h.unit->mixedChannels(), 0u);
    for (UInt32 ch = 0; ch < 2; ++ch)
        EXPECT_EQ(overlongOut.at(ch, 299), -1.0f) << "passes through";

    // 100 + 10 x 256 = 2660 frames, enough for one block with 255 over. The ramp wasn't read by
    // the long call, so it continues at frame 100.
    for (int i = 0; i < 10; ++i)
        h.renderCalls({256});
    EXPECT_TRUE(h.unit->hasMixBuffer());
    EXPECT_EQ(h.unit->mixFrames(), 256u);
    ASSERT_EQ(h.log.blocks.size(), 1u);
    EXPECT_EQ(h.log.blocks[0][99], rampMono(2, 99));
    EXPECT_EQ(h.log.blocks[0][100], rampMono(2, 100)) << "the long call's frames are not in the block";
}

// A failed block allocation isn't reported by the reset itself: it still answers noErr, and the
// unit runs on as a pure pass-through. The next reset tries the allocation again.
TEST(TunerUnitRobustness, AFailedBlockAllocationAtResetTurnsCaptureOffUntilTheNextReset) {
    TunerHarness h;
    h.registerLog();
    h.unit->DoCleanup();
    // The higher rate needs a longer block, 5236 frames instead of 2405, so the reset below has to
    // allocate.
    ASSERT_EQ(setStreamFormats(*h.unit, 96000, 2), noErr);
    ASSERT_EQ(h.unit->DoInitialize(), noErr);
    quillane::test::AllocationCounter::failNextAllocations(1);
    ASSERT_EQ(h.unit->DoReset(kAudioUnitScope_Global, 0), noErr); // the block grows to 5236 frames, and fails
    quillane::test::AllocationCounter::failNextAllocations(0);
    EXPECT_FALSE(h.unit->captureEnabled());
    h.renderCalls({4096, 4096});
    EXPECT_TRUE(h.log.blocks.empty());
    // The second call began at frame 4096, so its last frame is input frame 8191.
    EXPECT_EQ(h.out.at(0, 4095), h.input.sample(0, 8191));
    ASSERT_EQ(h.unit->DoReset(kAudioUnitScope_Global, 0), noErr);
    EXPECT_TRUE(h.unit->captureEnabled());
    // 4096 + 1140 = 5236 frames, exactly one block at this rate. It completes only if the reset
    // also put the write position back to 0.
    h.renderCalls({4096, 1140});
    ASSERT_EQ(h.log.blocks.size(), 1u);
    EXPECT_EQ(h.log.blocks[0].size(), 5236u);
}

// A callback that fails: whatever escapes it stays out of the render call, and the unit's write position and
// channel count were written before it ran, so the next blocks are whole and in place.
TEST(TunerUnitRobustness, ACallbackThatThrowsLeavesTheRenderCallAndTheNextBlocksWhole) {
    // Throws on its first delivery and passes every later one to an ordinary log.
    struct Throwing {
        BlockLog log;
        bool thrown = false;
        static void deliver(void* context, const Float32* samples, UInt32 frames) {
            auto& self = *static_cast<Throwing*>(context);
            if (!self.thrown) {
                // Set before the throw, since nothing after it runs; otherwise every delivery
                // would throw.
                self.thrown = true;
                throw std::bad_alloc();
            }
            BlockLog::deliver(&self.log, samples, frames);
        }
    };
    TunerHarness h(2, 44100, false, false);
    Throwing t;
    const TunerBlockCallback cb = &Throwing::deliver;
    void* const context = &t;
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, context),
              noErr);
    // The first block ends inside the second call, which goes on past it.
    ASSERT_EQ(h.renderFrames(2000), noErr);
    // The call covers frames 2000 to 4999. The block ending at 2405 throws, and the one ending at
    // 4810 is delivered in the same call, which leaves 190 frames for the third.
    ASSERT_EQ(h.renderFrames(3000), noErr);
    EXPECT_TRUE(t.thrown);
    EXPECT_EQ(h.out.at(1, 2999), h.input.sample(1, 4999)) << "the call passed all its audio through";
    // The channel count is back at 0, so the next call starts with the first channel again.
    EXPECT_EQ(h.unit->mixedChannels(), 0u);
    ASSERT_EQ(h.renderFrames(2405), noErr);
    // Three blocks were completed in 7405 frames, but the first was lost in the throw and the log
    // has two.
    ASSERT_EQ(t.log.blocks.size(), 2u);
    for (std::size_t b = 0; b < 2; ++b) {
        // Log entry b is the unit's block b + 1, so entry 0 covers input frames 2405 to 4809 and
        // entry 1 covers 4810 to 7214.
        EXPECT_EQ(t.log.blocks[b].front(), rampMono(2, 2405 * (b + 1))) << "block " << b + 1;
        EXPECT_EQ(t.log.blocks[b].back(), rampMono(2, 2405 * (b + 2) - 1)) << "block " << b + 1;
    }
}

} // namespace
