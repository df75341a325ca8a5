// SPDX-License-Identifier: MIT
// Fuzz target: the tuner unit's capture kernel under a sequence of processing calls decoded from the input
// (frame counts, 1 to 8 channels, interleaved or separate, in place or not, resets, bypass, re-initialization
// with other formats, scheduled parameter slices, registration changes). libFuzzer's thread renders. Every
// call must pass the audio through bit for bit, and the delivered blocks must be those of a plain model of
// block assembly kept here.
#include "FuzzAudio.h"
#include "FuzzSupport.h"

#include "unit/TunerUnit.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

namespace {

// Block assembly as it is meant to be: the mono value of a frame is the single-precision running sum of its
// channels in channel order divided by the channel count; blocks of rate × 3/55 frames (truncated) are
// handed over only when full, and only while both halves of the registration are set.
struct Model {
    UInt32 blockFrames = 0;
    std::vector<Float32> block;
    bool callbackSet = false, contextSet = false;
    std::vector<std::vector<Float32>> delivered;

    static UInt32 framesFor(Float64 rate) {
        const Float64 frames = rate * 0.05454545454545454;
        return frames >= 1.0 && frames < 4294967296.0 ? UInt32(SInt64(frames)) : 0;
    }
    void reset(Float64 rate) {
        blockFrames = framesFor(rate);
        block.clear();
    }
    void append(Float32 mono) {
        if (blockFrames == 0) return; // no block fits: capture is off
        block.push_back(mono);
        if (block.size() < blockFrames) return;
        if (callbackSet && contextSet) delivered.push_back(block);
        block.clear();
    }
};

// What the unit hands over.
struct Receiver {
    std::vector<std::vector<Float32>> blocks;
    bool rendering = false;
    static void deliver(void* context, const Float32* samples, UInt32 frames) {
        auto& self = *static_cast<Receiver*>(context);
        FUZZ_CHECK(self.rendering, "a block was delivered outside a processing call");
        self.blocks.emplace_back(samples, samples + frames);
    }
};

struct Format {
    Float64 rate = 44100;
    UInt32 channels = 2;
    bool interleaved = false;
};

Float64 pickRate(FuzzedDataProvider& in) {
    static constexpr Float64 kRates[] = {8000,  11025, 16000, 22050,  32000, 44100,
                                         48000, 88200, 96000, 176400, 192000};
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        // Short blocks make many deliveries; below 55/3 Hz no block fits at all.
        return in.ConsumeFloatingPointInRange<Float64>(1.0, 2000.0);
    case 1:
        return in.ConsumeFloatingPointInRange<Float64>(2000.0, 400000.0);
    default:
        return kRates[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kRates) - 1)];
    }
}

Format pickFormat(FuzzedDataProvider& in) {
    Format f;
    f.rate = pickRate(in);
    f.channels = in.ConsumeIntegralInRange<UInt32>(1, 8);
    f.interleaved = in.ConsumeBool();
    return f;
}

OSStatus setFormats(TunerUnit& unit, const Format& f) {
    const AudioStreamBasicDescription d = CanonicalStreamFormat(f.rate, f.channels, f.interleaved);
    OSStatus s =
        unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &d, sizeof d);
    if (s == noErr)
        s = unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &d, sizeof d);
    return s;
}

template <class T> OSStatus setGlobal(TunerUnit& unit, AudioUnitPropertyID id, const T& value) {
    return unit.clientSetProperty(id, kAudioUnitScope_Global, 0, &value, sizeof value);
}

class Session {
  public:
    explicit Session(FuzzedDataProvider& in) : in_(in), unit_(std::make_unique<TunerUnit>(nullptr)) {
        unit_->PostConstructor();
        input_.seed = in.ConsumeIntegral<UInt64>();
        format_ = pickFormat(in);
        FUZZ_CHECK(setFormats(*unit_, format_) == noErr, "a canonical format was refused");
        if (in.ConsumeBool()) {
            maxFrames_ = in.ConsumeIntegralInRange<UInt32>(1, 8192);
            FUZZ_CHECK(setGlobal(*unit_, kAudioUnitProperty_MaximumFramesPerSlice, maxFrames_) == noErr,
                       "the slice size was refused");
        }
        FUZZ_CHECK(setGlobal(*unit_, kAudioUnitProperty_InPlaceProcessing, UInt32(in.ConsumeBool())) == noErr,
                   "in-place processing cannot be set");
        const AURenderCallbackStruct source{&fuzz::SeededInput::render, &input_};
        FUZZ_CHECK(unit_->clientSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                            &source, sizeof source) == noErr,
                   "the input callback was refused");
        FUZZ_CHECK(unit_->DoInitialize() == noErr, "a matching format does not initialize");
        FUZZ_CHECK(unit_->DoReset(kAudioUnitScope_Global, 0) == noErr, "reset failed");
        model_.reset(format_.rate);
        check("set-up");
    }
    ~Session() { unit_->PreDestructor(); }

    void step() {
        switch (in_.ConsumeIntegralInRange(0, 9)) {
        case 0:
        case 1:
        case 2:
        case 3:
            // Mostly short calls, which make the many block boundaries; now and then up to the slice limit
            // and past it.
            render(in_.ConsumeIntegralInRange(0, 3) ? in_.ConsumeIntegralInRange<UInt32>(0, 64)
                                                    : in_.ConsumeIntegralInRange<UInt32>(0, maxFrames_ + 16));
            break;
        case 4:
            scheduleSlices();
            break;
        case 5: {
            // Reset in any scope and element: the last channel's kernel starts a new block at the current
            // rate.
            const AudioUnitScope scope = in_.ConsumeIntegralInRange<AudioUnitScope>(0, 3);
            FUZZ_CHECK(unit_->DoReset(scope, in_.ConsumeIntegralInRange<AudioUnitElement>(0, 2)) == noErr,
                       "reset failed");
            model_.reset(format_.rate);
            break;
        }
        case 6:
            bypassed_ = in_.ConsumeBool();
            FUZZ_CHECK(setGlobal(*unit_, kAudioUnitProperty_BypassEffect, UInt32(bypassed_)) == noErr,
                       "bypass refused");
            break;
        case 7: {
            // Registration, either half, in any order; the unit calls only with both set.
            const bool callback = in_.ConsumeBool(), set = in_.ConsumeBool();
            if (callback) {
                const TunerBlockCallback cb = set ? &Receiver::deliver : nullptr;
                FUZZ_CHECK(setGlobal(*unit_, kTunerProperty_BlockCallback, cb) == noErr, "callback refused");
                model_.callbackSet = set;
            } else {
                void* const context = set ? &receiver_ : nullptr;
                FUZZ_CHECK(setGlobal(*unit_, kTunerProperty_BlockCallbackContext, context) == noErr,
                           "context refused");
                model_.contextSet = set;
            }
            break;
        }
        case 8: {
            // Another format without a reset: the block length stays until the next reset and the block under
            // assembly carries on.
            unit_->DoCleanup();
            format_ = pickFormat(in_);
            FUZZ_CHECK(setFormats(*unit_, format_) == noErr, "a canonical format was refused");
            if (in_.ConsumeBool())
                FUZZ_CHECK(setGlobal(*unit_, kAudioUnitProperty_InPlaceProcessing,
                                     UInt32(in_.ConsumeBool())) == noErr,
                           "in-place processing cannot be set");
            FUZZ_CHECK(unit_->DoInitialize() == noErr, "a matching format does not initialize");
            break;
        }
        default:
            input_.silent = in_.ConsumeBool();
            break;
        }
        check("a step");
    }

  private:
    void scheduleSlices() {
        const UInt32 frames = in_.ConsumeIntegralInRange<UInt32>(1, maxFrames_);
        std::vector<AudioUnitParameterEvent> events(in_.ConsumeIntegralInRange<std::size_t>(1, 8));
        for (auto& e : events) {
            e = {};
            e.scope = kAudioUnitScope_Global;
            e.parameter = in_.ConsumeIntegralInRange<AudioUnitParameterID>(0, 3);
            if (in_.ConsumeBool()) {
                e.eventType = kParameterEvent_Immediate;
                e.eventValues.immediate.bufferOffset = in_.ConsumeIntegralInRange<UInt32>(0, frames + 4);
                e.eventValues.immediate.value = in_.ConsumeFloatingPoint<Float32>();
            } else {
                e.eventType = kParameterEvent_Ramped;
                e.eventValues.ramp.startBufferOffset = in_.ConsumeIntegralInRange<SInt32>(-8, SInt32(frames));
                e.eventValues.ramp.durationInFrames = in_.ConsumeIntegralInRange<UInt32>(0, frames);
                e.eventValues.ramp.startValue = in_.ConsumeFloatingPoint<Float32>();
                e.eventValues.ramp.endValue = in_.ConsumeFloatingPoint<Float32>();
            }
        }
        FUZZ_CHECK(unit_->ScheduleParameter(events.data(), UInt32(events.size())) == noErr,
                   "scheduling refused");
        render(frames);
    }

    FUZZ_NO_COVERAGE void render(UInt32 frames) {
        fuzz::BufferList out(format_.channels, frames, format_.interleaved);
        out.fill(-12345.0f); // anything the unit leaves unwritten shows
        if (in_.ConsumeBool()) out.clearData();
        AudioTimeStamp ts{};
        ts.mSampleTime = Float64(input_.position);
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        const UInt64 first = input_.position;
        receiver_.rendering = true;
        const OSStatus status = unit_->DoRender(&flags, &ts, 0, frames, &out.list());
        receiver_.rendering = false;
        if (frames > maxFrames_) {
            FUZZ_CHECK(status == kAudioUnitErr_TooManyFramesToProcess, "%u frames over %u answered %d",
                       frames, maxFrames_, int(status));
            FUZZ_CHECK(input_.position == first, "a refused call pulled input");
            return;
        }
        FUZZ_CHECK(status == noErr, "rendering %u frames answered %d", frames, int(status));
        FUZZ_CHECK(input_.position == first + frames, "the input was pulled for %llu frames, not %u",
                   static_cast<unsigned long long>(input_.position - first), frames);
        FUZZ_CHECK(((flags & kAudioUnitRenderAction_OutputIsSilence) != 0) == input_.silent,
                   "the output's silence flag does not follow the input's");

        for (UInt32 i = 0; i < frames; ++i) {
            Float32 sum = 0.0f;
            for (UInt32 c = 0; c < format_.channels; ++c) {
                const Float32 x = input_.sample(c, first + i);
                FUZZ_CHECK(fuzz::sameSample(out.at(c, i), x), "channel %u frame %u came out changed", c, i);
                sum = x + sum;
            }
            if (!bypassed_) model_.append(sum / Float32(format_.channels));
        }
    }

    FUZZ_NO_COVERAGE void check(const char* after) {
        FUZZ_CHECK(unit_->blockFrames() == model_.blockFrames, "after %s: block of %u frames, model %u",
                   after, unit_->blockFrames(), model_.blockFrames);
        FUZZ_CHECK(model_.blockFrames == 0 || unit_->blockWritePos() == model_.block.size(),
                   "after %s: block at %u, model at %zu", after, unit_->blockWritePos(), model_.block.size());
        FUZZ_CHECK(receiver_.blocks.size() == model_.delivered.size(),
                   "after %s: %zu blocks delivered, model %zu", after, receiver_.blocks.size(),
                   model_.delivered.size());
        for (std::size_t b = 0; b < receiver_.blocks.size(); ++b) {
            const auto& got = receiver_.blocks[b];
            const auto& want = model_.delivered[b];
            FUZZ_CHECK(got.size() == want.size(), "block %zu has %zu frames, model %zu", b, got.size(),
                       want.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                FUZZ_CHECK(fuzz::sameSample(got[i], want[i]), "block %zu frame %zu is %a, model %a", b, i,
                           double(got[i]), double(want[i]));
        }
        // Compared once; only what comes next matters from here.
        receiver_.blocks.clear();
        model_.delivered.clear();
    }

    FuzzedDataProvider& in_;
    std::unique_ptr<TunerUnit> unit_;
    fuzz::SeededInput input_;
    Receiver receiver_;
    Model model_;
    Format format_;
    UInt32 maxFrames_ = AUBase::kDefaultMaxFramesPerSlice;
    bool bypassed_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Session session(in);
    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps)
        session.step();
    return 0;
}
