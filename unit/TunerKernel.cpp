// SPDX-License-Identifier: MIT
// TunerUnit::TunerKernel: pass-through, the shared mono mix and block assembly with delivery to the
// registered callback. Process [render-thread]; Reset [main-thread].
//
// The steps are those of the capture algorithm (pass through, count the channel, size the mix, accumulate,
// and on the last channel flush and clear), merged into as few passes over the samples as give the same
// results bit for bit: a strided copy rides along with the accumulation, and the last channel adds itself
// into the mix and flushes in one pass. The first channel of a call stores source + 0 into the mix instead
// of adding to it, which is what adding to a cleared mix gives; so no flush has to clear the mix, and none
// does: every mix value the flush reads was written during the same call. The mix is taken from a reserve
// the unit makes at initialization for the host's maximum frames per slice, so that no call allocates on
// the render thread, whatever its length and however it differs from the last.
//
// Channels with buffers of their own (stride 1, the common case) are mixed kLanes samples at a time: the
// same operations in the same order for each sample, side by side across samples, which the compiler keeps
// in vector registers. No sum is reassociated (each sample still gets source + mix, then the mean), so the
// results are those of the one-sample loop bit for bit; the samples beyond the last whole group go one by
// one.
#include "unit/TunerUnit.h"

#include <algorithm>
#include <cstring>

namespace {

// Samples mixed side by side: two SSE registers' worth, the most the compiler's straight-line vectoriser
// keeps busy without a loop-count check of its own.
constexpr UInt32 kLanes = 8;

// Adds a channel with a buffer of its own into the mix (kFirst: the mix counts as all zeros).
template <bool kFirst>
void accumulateUnitStride(const Float32* __restrict src, Float32* __restrict mix, UInt32 frames) {
    // Indices in std::size_t: 32-bit ones may wrap, which keeps the compiler from treating a group as
    // adjacent floats.
    const std::size_t n = frames;
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k)
            mix[i + k] = src[i + k] + (kFirst ? 0.0f : mix[i + k]);
    for (; i < n; ++i)
        mix[i] = src[i] + (kFirst ? 0.0f : mix[i]);
}

// Adds a channel into the mix (kFirst: the mix counts as all zeros), copying it to a strided destination
// on the way when there is one.
template <bool kFirst>
void accumulate(const Float32* src, Float32* dst, std::size_t stride, Float32* __restrict mix,
                UInt32 frames) {
    if (!dst && stride == 1) {
        accumulateUnitStride<kFirst>(src, mix, frames);
    } else if (dst) {
        for (UInt32 i = 0; i < frames; ++i) {
            const Float32 s = src[i * stride];
            dst[i * stride] = s;
            mix[i] = s + (kFirst ? 0.0f : mix[i]);
        }
    } else {
        for (UInt32 i = 0; i < frames; ++i)
            mix[i] = src[i * stride] + (kFirst ? 0.0f : mix[i]);
    }
}

// The last channel over frames frames: mean(source + mix) into out (kFirst: a single channel, the mix
// counts as all zeros). Mean divides by the channel count, or multiplies by its reciprocal where that is
// exact.
template <bool kFirst, class Mean>
void flushRunUnitStride(const Float32* __restrict src, const Float32* __restrict mix, Float32* __restrict out,
                        UInt32 frames, Mean mean) {
    const std::size_t n = frames;
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k)
            out[i + k] = mean(src[i + k] + (kFirst ? 0.0f : mix[i + k]));
    for (; i < n; ++i)
        out[i] = mean(src[i] + (kFirst ? 0.0f : mix[i]));
}

template <bool kFirst, class Mean>
void flushRun(const Float32* src, Float32* dst, std::size_t stride, const Float32* __restrict mix,
              Float32* __restrict out, UInt32 frames, Mean mean) {
    if (!dst && stride == 1) {
        flushRunUnitStride<kFirst>(src, mix, out, frames, mean);
    } else if (dst) {
        for (UInt32 i = 0; i < frames; ++i) {
            const Float32 s = src[i * stride];
            dst[i * stride] = s;
            out[i] = mean(s + (kFirst ? 0.0f : mix[i]));
        }
    } else {
        for (UInt32 i = 0; i < frames; ++i)
            out[i] = mean(src[i * stride] + (kFirst ? 0.0f : mix[i]));
    }
}

// A single channel with a buffer of its own, over frames frames: the block takes the source itself, source
// + 0, as the one-channel mean gives.
void flushMono(const Float32* __restrict src, Float32* __restrict out, UInt32 frames) {
    const std::size_t n = frames;
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k)
            out[i + k] = src[i + k] + 0.0f;
    for (; i < n; ++i)
        out[i] = src[i] + 0.0f;
}

} // namespace

void TunerUnit::TunerKernel::Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                                     UInt32 inNumChannels, bool& /*ioSilence*/) {
    TunerUnit& u = unit();
    const TunerRenderCheck::Scope rendering(u.mRenderCheck);
    const UInt32 frames = inFramesToProcess;
    // The common call of a mono unit: one kernel, a buffer of its own, a mix the reserve can hold. It needs
    // no mix (a single channel's mean is the source itself) and no channel count, so it goes straight into
    // the block.
    if (inNumChannels == 1 && u.numberOfKernels() == 1 && u.mMixedChannels == 0 && u.captureEnabled() &&
        u.mMixReserve && frames <= u.mMixReserveFrames) {
        processMono(inSourceP, inDestP, frames);
        return;
    }
    const std::size_t stride = inNumChannels;
    const bool copy = inDestP != inSourceP;
    // A channel with a buffer of its own passes through as one block copy; a strided one along the way.
    if (copy && stride == 1) std::memcpy(inDestP, inSourceP, std::size_t(frames) * sizeof(Float32));
    Float32* const stridedDest = copy && stride != 1 ? inDestP : nullptr;

    // Count the channel and size the mix buffer for this call's frame count, from the reserve: a new size
    // starts zero-filled, as a fresh buffer would. A call too long for the reserve has no mix, and absent
    // while earlier channels of this call were counted means the call was too long for them as well: this
    // call's capture is skipped.
    const UInt32 mixed = ++u.mMixedChannels;
    const bool lostEarlierChannels = !u.mMixBuffer && mixed > 1;
    if (!lostEarlierChannels && (!u.mMixBuffer || u.mMixFrames != frames)) {
        if (u.mMixReserve && frames <= u.mMixReserveFrames) {
            u.mMixBuffer = u.mMixReserve.get();
            std::fill_n(u.mMixBuffer, frames, 0.0f);
            u.mMixFrames = frames;
        } else {
            u.mMixBuffer = nullptr;
            u.mMixFrames = 0;
        }
    }
    Float32* const mix = u.mMixBuffer;
    // One kernel per output channel while initialized: the kernel count is the channel count, without
    // looking the output element up again on every call.
    const bool last = GetChannelNum() == u.numberOfKernels() - 1;

    if (!mix) {
        if (stridedDest)
            for (UInt32 i = 0; i < frames; ++i)
                stridedDest[i * stride] = inSourceP[i * stride];
        if (last) u.mMixedChannels = 0;
        return;
    }
    if (!last) {
        if (mixed == 1)
            accumulate<true>(inSourceP, stridedDest, stride, mix, frames);
        else
            accumulate<false>(inSourceP, stridedDest, stride, mix, frames);
        return;
    }

    // The last channel: flush into the block, delivering each block that fills.
    if (!u.captureEnabled()) {
        if (stridedDest)
            for (UInt32 i = 0; i < frames; ++i)
                stridedDest[i * stride] = inSourceP[i * stride];
        u.mMixedChannels = 0;
        return;
    }
    const Float32 channels = Float32(mixed);
    // x * 2^-k and x / 2^k round the same exact quotient: the same float, NaNs and subnormals included.
    const bool powerOfTwo = (mixed & (mixed - 1)) == 0;
    const Float32 reciprocal = 1.0f / channels;
    // The unit's state is written before any delivery, so that it is consistent whatever the callback does.
    u.mMixedChannels = 0;
    fillBlocks(frames, [&](UInt32 i, Float32* into, UInt32 run) {
        const Float32* src = inSourceP + i * stride;
        Float32* dst = stridedDest ? stridedDest + i * stride : nullptr;
        // A single channel's mean is x * 1, which gives x itself: x is source + 0, a number or an already
        // quiet not-a-number, which the multiplication leaves as it is.
        if (mixed == 1)
            flushRun<true>(src, dst, stride, mix + i, into, run, [](Float32 x) { return x; });
        else if (powerOfTwo)
            flushRun<false>(src, dst, stride, mix + i, into, run,
                            [reciprocal](Float32 x) { return x * reciprocal; });
        else
            flushRun<false>(src, dst, stride, mix + i, into, run,
                            [channels](Float32 x) { return x / channels; });
    });
}

void TunerUnit::TunerKernel::processMono(const Float32* inSourceP, Float32* inDestP, UInt32 frames) {
    TunerUnit& u = unit();
    // The mix state as the general path leaves it after a one-channel call, so that a change of channels or
    // a look at the state finds it the same whichever path ran.
    if (u.mMixBuffer != u.mMixReserve.get() || u.mMixFrames != frames) {
        u.mMixBuffer = u.mMixReserve.get();
        std::fill_n(u.mMixBuffer, frames, 0.0f);
        u.mMixFrames = frames;
    }
    // One block copy passes an out-of-place channel through (a copy fused into the flush below costs more).
    if (inDestP != inSourceP) std::memcpy(inDestP, inSourceP, std::size_t(frames) * sizeof(Float32));
    fillBlocks(frames, [&](UInt32 i, Float32* into, UInt32 run) { flushMono(inSourceP + i, into, run); });
}

template <class Flush> void TunerUnit::TunerKernel::fillBlocks(UInt32 frames, const Flush& flush) {
    TunerUnit& u = unit();
    // Hot fields in locals; the position is stored before each delivery, so that the unit's state is whole
    // whatever the callback does.
    const UInt32 blockFrames = u.mBlockFrames;
    Float32* const block = u.mBlockBuffer.data();
    UInt32 pos = u.mBlockWritePos;
    for (UInt32 i = 0; i < frames;) {
        const UInt32 run = std::min(frames - i, blockFrames - pos);
        flush(i, block + pos, run);
        i += run;
        pos += run;
        if (pos == blockFrames) {
            pos = 0;
            u.mBlockWritePos = 0;
            deliverBlock(block, blockFrames);
        }
    }
    u.mBlockWritePos = pos;
}

void TunerUnit::TunerKernel::deliverBlock(const Float32* block, UInt32 blockFrames) {
    TunerUnit& u = unit();
    if (TunerBlockCallback callback = u.mBlockCallback.load(std::memory_order_acquire)) {
        if (void* context = u.mBlockCallbackContext.load(std::memory_order_acquire)) {
            // The callback returns nothing, and whatever it does, even a failure thrown out of it, is no
            // concern of the render call: the audio and the next block go on.
            try {
                callback(context, block, blockFrames);
            } catch (...) {
            }
        }
    }
}

void TunerUnit::TunerKernel::Reset() {
    TunerUnit& u = unit();
    u.mRenderCheck.checkNotRendering("TunerKernel::Reset called during a processing call");
    if (GetChannelNum() != u.GetNumberOfChannels() - 1) return;
    u.mBlockWritePos = 0;
    u.mBlockFrames = blockFramesForSampleRate(u.GetSampleRate());
    u.resizeBlockBuffer();
    u.mMixedChannels = 0;
    // mMixFrames stays; the next processing call takes the mix afresh from the reserve, which stays.
    u.mMixBuffer = nullptr;
}
