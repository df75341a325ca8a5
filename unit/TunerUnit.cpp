// SPDX-License-Identifier: MIT
// TunerUnit: construction with the four parameters and the capture state, the custom and view properties,
// parameter information and the icon. [main-thread]; the registration fields are read on the render thread.
#include "unit/TunerUnit.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Indexed by parameter id; the ranges are the published ones.
constexpr AudioUnitParameterUnit kParameterUnits[kTunerParameterCount] = {
    kAudioUnitParameterUnit_Hertz, kAudioUnitParameterUnit_Indexed, kAudioUnitParameterUnit_Indexed,
    kAudioUnitParameterUnit_Indexed};
constexpr AudioUnitParameterID kNumParameters = kTunerParameterCount;
static_assert(kTunerParameterRanges[kParam_ReferencePitch].maxValue == 499.9f);

// Constant strings: hosts must not release them (no kAudioUnitParameterFlag_CFNameRelease).
CFStringRef parameterName(AudioUnitParameterID paramID) {
    switch (paramID) {
    case kParam_ReferencePitch:
        return CFSTR("Reference Pitch");
    case kParam_Tuning:
        return CFSTR("Tuning");
    case kParam_Tonic:
        return CFSTR("Tonic");
    default:
        return CFSTR("Transpose");
    }
}

// The unit's own bundle, known once a host has loaded it (or a test has made it known).
CFBundleRef ownBundle() {
    return CFBundleGetBundleWithIdentifier(CFSTR(kTunerBundleIdentifier));
}

} // namespace

TunerUnit::TunerUnit(AudioComponentInstance inComponentInstance) : AUEffectBase(inComponentInstance, true) {
    CreateElements();
    for (AudioUnitParameterID id = 0; id < kNumParameters; ++id)
        Globals()->SetParameter(id, kTunerParameterRanges[id].defaultValue);

    // Capture initialisation, with the default stream format in force (44100 Hz: 2405 frames).
    mMixBuffer = nullptr;
    mMixFrames = 0;
    mBlockWritePos = 0;
    mBlockFrames = blockFramesForSampleRate(GetSampleRate());
    resizeBlockBuffer();
    mMixedChannels = 0;
    mBlockCallbackContext.store(nullptr, std::memory_order_release);
    mBlockCallback.store(nullptr, std::memory_order_release);
}

// The capture buffers go with their owners; the base then deletes the kernels.
TunerUnit::~TunerUnit() = default;

OSStatus TunerUnit::Initialize() {
    mRenderCheck.checkNotRendering("TunerUnit::Initialize called during a processing call");
    // The base refuses longer render calls, and the maximum cannot change while initialized, so a reserve
    // of this size serves every call until the next initialization. Kept when the size is the same; a new
    // one is made first, so that a failure leaves everything as it was.
    const UInt32 frames = GetMaxFramesPerSlice();
    std::unique_ptr<Float32[]> reserve;
    if (!mMixReserve || mMixReserveFrames != frames) {
        reserve.reset(new (std::nothrow) Float32[frames]());
        if (!reserve) return kAudio_MemFullError;
    }
    const OSStatus result = AUEffectBase::Initialize();
    if (result != noErr || !reserve) return result;
    mMixReserve = std::move(reserve);
    mMixReserveFrames = frames;
    // Initialization keeps the capture state: a mix present before is present in the new reserve, as long
    // as the reserve can hold it (its contents do not matter: each call's first channel writes it afresh).
    if (mMixBuffer) mMixBuffer = mMixFrames <= frames ? mMixReserve.get() : nullptr;
    return noErr;
}

void TunerUnit::Cleanup() {
    mRenderCheck.checkNotRendering("TunerUnit::Cleanup called during a processing call");
    AUEffectBase::Cleanup();
}

UInt32 TunerUnit::blockFramesForSampleRate(Float64 sampleRate) {
    const Float64 frames = sampleRate * kTunerBlockSeconds;
    // Also catches NaN: the comparisons are false.
    if (!(frames >= 1.0 && frames < 4294967296.0)) return 0;
    return UInt32(SInt64(frames));
}

void TunerUnit::resizeBlockBuffer() noexcept {
    try {
        mBlockBuffer.resize(mBlockFrames);
    } catch (...) {
        std::vector<Float32>().swap(mBlockBuffer);
    }
}

OSStatus TunerUnit::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                    AudioUnitElement inElement, UInt32& outDataSize, bool& outWritable) {
    if (inScope == kAudioUnitScope_Global) {
        switch (inID) {
        case kAudioUnitProperty_CocoaUI:
            outDataSize = sizeof(AudioUnitCocoaViewInfo);
            outWritable = false;
            return noErr;
        case kTunerProperty_BlockCallback:
        case kTunerProperty_BlockCallbackContext:
            outDataSize = sizeof(void*);
            outWritable = true;
            return noErr;
        default:
            break;
        }
    }
    return AUEffectBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus TunerUnit::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                void* outData) {
    if (inScope == kAudioUnitScope_Global) {
        switch (inID) {
        case kAudioUnitProperty_CocoaUI: {
            CFBundleRef bundle = ownBundle();
            if (!bundle) return kAudio_FileNotFoundError;
            CFURLRef viewBundle =
                CFBundleCopyResourceURL(bundle, CFSTR("QuillaneCocoaUI"), CFSTR("bundle"), nullptr);
            if (!viewBundle) return kAudio_FileNotFoundError;
            AudioUnitCocoaViewInfo info{viewBundle, {CFSTR("QuillaneCocoaUI")}};
            std::memcpy(outData, &info, sizeof info);
            return noErr;
        }
        case kTunerProperty_BlockCallback: {
            const TunerBlockCallback callback = mBlockCallback.load(std::memory_order_acquire);
            std::memcpy(outData, &callback, sizeof callback);
            return noErr;
        }
        case kTunerProperty_BlockCallbackContext: {
            void* const context = mBlockCallbackContext.load(std::memory_order_acquire);
            std::memcpy(outData, &context, sizeof context);
            return noErr;
        }
        default:
            break;
        }
    }
    return AUEffectBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus TunerUnit::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                const void* inData, UInt32 inDataSize) {
    if (inScope == kAudioUnitScope_Global &&
        (inID == kTunerProperty_BlockCallback || inID == kTunerProperty_BlockCallbackContext)) {
        // The value is 8 bytes; a shorter one is refused rather than read past its end.
        if (inDataSize < sizeof(void*)) return kAudioUnitErr_InvalidPropertyValue;
        if (inID == kTunerProperty_BlockCallback) {
            TunerBlockCallback callback;
            std::memcpy(&callback, inData, sizeof callback);
            mBlockCallback.store(callback, std::memory_order_release);
        } else {
            void* context;
            std::memcpy(&context, inData, sizeof context);
            mBlockCallbackContext.store(context, std::memory_order_release);
        }
        return noErr;
    }
    return AUEffectBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus TunerUnit::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                     AudioUnitParameterInfo& outParameterInfo) {
    outParameterInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    if (inScope != kAudioUnitScope_Global || inParameterID >= kNumParameters)
        return kAudioUnitErr_InvalidParameter;
    const TunerParameterRange& range = kTunerParameterRanges[inParameterID];
    outParameterInfo.cfNameString = parameterName(inParameterID);
    CFStringGetCString(outParameterInfo.cfNameString, outParameterInfo.name, sizeof outParameterInfo.name,
                       kCFStringEncodingUTF8);
    outParameterInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    outParameterInfo.unit = kParameterUnits[inParameterID];
    outParameterInfo.minValue = range.minValue;
    outParameterInfo.maxValue = range.maxValue;
    outParameterInfo.defaultValue = range.defaultValue;
    return noErr;
}

// No value names: hosts show the indexed parameters as numbers; the names of temperaments and tonics
// belong to the editor view.
OSStatus TunerUnit::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

CFURLRef TunerUnit::CopyIconLocation() {
    CFBundleRef bundle = ownBundle();
    if (!bundle) return nullptr;
    return CFBundleCopyResourceURL(bundle, CFSTR("QuillaneAU"), CFSTR("icns"), nullptr);
}
