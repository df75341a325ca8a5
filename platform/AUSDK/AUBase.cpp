// SPDX-License-Identifier: MIT
// AUBase: property dispatch, parameters, life cycle, rendering and class-info save and restore. Property
// and life-cycle calls [main-thread]; parameters, scheduling and DoRender [render-thread] safe.
#include "AUSDK/AUBase.h"

#include "AUSDK/CAXException.h"
#include "AudioToolbox/AUOwnedReferences.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies through memcpy because outData may have any alignment, as when clientGetProperty passes a
// plain byte vector. The buffer must hold sizeof(T) bytes, so T has to match the size that
// dispatchGetPropertyInfo reports for the same id.
template <class T> void writeValue(void* outData, const T& value) {
    std::memcpy(outData, &value, sizeof value);
}

// The counterpart for incoming data. It reads sizeof(T) bytes with no check of its own, so each
// caller compares inDataSize first.
template <class T> T readValue(const void* inData) {
    T value;
    std::memcpy(&value, inData, sizeof value);
    return value;
}

// Compares every field except mReserved, which a host may leave out of its data.
// DispatchSetProperty uses this to turn a repeated format into a no-op.
bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

// Each byte is widened to UInt32 before the shift, since a byte promoted to int could be shifted
// into the sign bit. The bytes 00 00 01 02 give 258 on a host of either byte order.
UInt32 readBigEndian(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

// A CF number as SInt32, or false when the value is missing or not a number.
bool getSInt32(CFDictionaryRef dict, const char* key, SInt32& out) {
    // The key is a temporary string that can go right after the lookup: the value found belongs to
    // the dictionary. CFNumberGetValue also returns false when the number does not fit an SInt32,
    // so an out-of-range value counts as missing.
    CFStringRef cfKey = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(dict, cfKey);
    CFRelease(cfKey);
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID()) return false;
    return CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &out);
}

// Returns a borrowed reference, or null when the key is absent. It is valid only while the
// dictionary holds it, so a caller that keeps it must retain it, as setPresetName does.
CFTypeRef getValue(CFDictionaryRef dict, const char* key) {
    CFStringRef cfKey = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(dict, cfKey);
    CFRelease(cfKey);
    return value;
}

// The dictionary takes its own references to key and number, so both local ones are released here.
// That depends on the dictionary having the CFType callbacks, which SaveState gives it.
void setSInt32(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
    CFStringRef cfKey = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, cfKey, number);
    CFRelease(number);
    CFRelease(cfKey);
}

// The caller keeps its own reference to value and still has to release it; the dictionary adds one
// of its own.
void setObject(CFMutableDictionaryRef dict, const char* key, CFTypeRef value) {
    CFStringRef cfKey = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFDictionarySetValue(dict, cfKey, value);
    CFRelease(cfKey);
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------------------

AUBase::AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 numGroupElements)
    : ComponentBase(inInstance), numInputs_(numInputElements), numOutputs_(numOutputElements),
      numGroups_(numGroupElements), presetName_(static_cast<CFStringRef>(CFRetain(CFSTR("Untitled")))),
      scheduledEvents_(kMaxScheduledEvents), sliceBoundaries_(2 * kMaxScheduledEvents) {}

// Balances the retain made in the constructor or in the latest setPresetName. Life-cycle cleanup
// is not done here but in PreDestructor.
AUBase::~AUBase() {
    if (presetName_) CFRelease(presetName_);
}

// Builds the scopes with the element counts given to the constructor; a second call does nothing.
// The flag is set last, so an exception on the way leaves it false and a later call starts again
// from the global scope. The global scope gets a single element and the part scope none.
void AUBase::CreateElements() {
    if (elementsCreated_) return;
    globalScope_.initialize(*this, kAudioUnitScope_Global, 1);
    inputScope_.initialize(*this, kAudioUnitScope_Input, numInputs_);
    outputScope_.initialize(*this, kAudioUnitScope_Output, numOutputs_);
    groupScope_.initialize(*this, kAudioUnitScope_Group, numGroups_);
    partScope_.initialize(*this, kAudioUnitScope_Part, 0);
    elementsCreated_ = true;
}

// Cleans up while the whole object still exists. Inside a base class destructor an overriding
// Cleanup could no longer be reached, so this has to run before destruction starts. It does
// nothing for a unit that is not initialized.
void AUBase::PreDestructor() {
    DoCleanup();
}

// Throws for an unknown scope instead of returning an error, so its callers need a handler further
// up, as the client property calls have. Code that must not throw uses elementOrNull.
AUScope& AUBase::GetScope(AudioUnitScope inScope) {
    switch (inScope) {
    case kAudioUnitScope_Global:
        return globalScope_;
    case kAudioUnitScope_Input:
        return inputScope_;
    case kAudioUnitScope_Output:
        return outputScope_;
    case kAudioUnitScope_Group:
        return groupScope_;
    case kAudioUnitScope_Part:
        return partScope_;
    default:
        throw CAXException("AUBase::GetScope", kAudioUnitErr_InvalidScope);
    }
}

// The lookup for noexcept callers such as parameter access and event application: a bad scope
// gives null where GetScope would throw. The part scope has no case here and so gives null too.
AUElement* AUBase::elementOrNull(AudioUnitScope inScope, AudioUnitElement inElement) noexcept {
    switch (inScope) {
    case kAudioUnitScope_Global:
        return globalScope_.GetElement(inElement);
    case kAudioUnitScope_Input:
        return inputScope_.GetElement(inElement);
    case kAudioUnitScope_Output:
        return outputScope_.GetElement(inElement);
    case kAudioUnitScope_Group:
        return groupScope_.GetElement(inElement);
    default:
        return nullptr;
    }
}

// ---- Life cycle ------------------------------------------------------------------------------------------

OSStatus AUBase::DoInitialize() {
    // Initializing twice is harmless and does not call Initialize again.
    if (IsInitialized()) return noErr;
    // Initialize runs before the render buffers are allocated, so it cannot count on them. If it
    // returns an error, nothing has been allocated and Cleanup is not called.
    OSStatus result = Initialize();
    if (result != noErr) return result;
    try {
        allocateRenderBuffers();
    } catch (...) {
        // Initialize has succeeded by now, so it must be undone, along with the buffers some
        // elements may already have. DoCleanup would return at once here because the flag is not
        // set yet, hence the direct calls.
        Cleanup();
        deallocateRenderBuffers();
        throw;
    }
    // Set last, with release order, so that a thread that sees the flag through an acquiring load
    // also sees the finished buffers. DoRender refuses to work until then.
    initialized_.store(true, std::memory_order_release);
    return noErr;
}

void AUBase::DoCleanup() {
    if (!IsInitialized()) return;
    // The flag falls before anything is torn down, so a render call that sees it cleared returns
    // kAudioUnitErr_Uninitialized and does not touch the buffers. The rest runs in the reverse of
    // the order used by DoInitialize only in part: Cleanup comes first, then the buffers.
    initialized_.store(false, std::memory_order_release);
    Cleanup();
    deallocateRenderBuffers();
}

OSStatus AUBase::DoReset(AudioUnitScope inScope, AudioUnitElement inElement) {
    return Reset(inScope, inElement);
}

// Only input and output elements carry audio. The size is the current maxFramesPerSlice_, which is
// why DispatchSetProperty refuses to change that value while the unit is initialized.
void AUBase::allocateRenderBuffers() {
    for (UInt32 i = 0; i < inputScope_.numberOfElements(); ++i)
        inputScope_.GetIOElement(i).allocateBuffers(maxFramesPerSlice_);
    for (UInt32 i = 0; i < outputScope_.numberOfElements(); ++i)
        outputScope_.GetIOElement(i).allocateBuffers(maxFramesPerSlice_);
}

// Goes over all elements, whether or not they got a buffer, because DoInitialize also calls it
// after an allocation that stopped halfway.
void AUBase::deallocateRenderBuffers() {
    for (UInt32 i = 0; i < inputScope_.numberOfElements(); ++i)
        inputScope_.GetIOElement(i).deallocateBuffers();
    for (UInt32 i = 0; i < outputScope_.numberOfElements(); ++i)
        outputScope_.GetIOElement(i).deallocateBuffers();
}

// ---- Property dispatch -----------------------------------------------------------------------------------

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32& outDataSize, bool& outWritable) {
    // Clears both results first, so the cases below, and overrides of GetPropertyInfo, only set
    // what differs: a property is read-only unless its case says otherwise.
    outDataSize = 0;
    outWritable = false;
    return dispatchGetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

// Decides whether a property exists at this address, its size and whether it can be set.
// DispatchGetProperty relies on these checks and does not repeat them, so a new readable id needs
// a case in both. A wrong scope is reported either by a returned code or by an exception from
// GetScope.
OSStatus AUBase::dispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32& outDataSize, bool& outWritable) {
    const bool global = inScope == kAudioUnitScope_Global;
    // For most ids the element must exist; for some the element field carries a parameter id instead.
    bool elementIsParameter = false;
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        break;
    case kAudioUnitProperty_SampleRate:
        // In global scope: the rate of the output element, read-only (an editor asks there for the rate of
        // the stream the unit's own output runs at).
        GetScope(global ? kAudioUnitScope_Output : inScope).GetIOElement(inElement);
        outDataSize = sizeof(Float64);
        outWritable = !global && StreamFormatWritable(inScope, inElement);
        break;
    case kAudioUnitProperty_StreamFormat:
        GetScope(inScope).GetIOElement(inElement);
        outDataSize = sizeof(AudioStreamBasicDescription);
        outWritable = StreamFormatWritable(inScope, inElement);
        break;
    case kAudioUnitProperty_ParameterList:
        // The size follows the element with the most parameters. With elements of 3 and 5
        // parameters it is 5 * 4 = 20 bytes, whichever element was asked about.
        outDataSize = UInt32(sizeof(AudioUnitParameterID)) * GetScope(inScope).maxParameterCount();
        elementIsParameter = true;
        break;
    case kAudioUnitProperty_ParameterInfo:
        // The returned scope is not used; the call is there to throw for an invalid one.
        GetScope(inScope);
        outDataSize = sizeof(AudioUnitParameterInfo);
        elementIsParameter = true;
        break;
    case kAudioUnitProperty_ParameterValueStrings: {
        GetScope(inScope);
        // A null array pointer only asks whether strings exist for this parameter, so nothing is
        // created that would need a release.
        OSStatus result = GetParameterValueStrings(inScope, inElement, nullptr);
        if (result != noErr) return result;
        outDataSize = sizeof(CFArrayRef);
        elementIsParameter = true;
        break;
    }
    case kAudioUnitProperty_ElementCount:
        GetScope(inScope);
        outDataSize = sizeof(UInt32);
        // The element field is no parameter id here, but it is ignored, so the same flag serves to
        // skip the existence check.
        elementIsParameter = true;
        break;
    case kAudioUnitProperty_Latency:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(Float64);
        break;
    case kAudioUnitProperty_SupportedNumChannels: {
        if (!global) return kAudioUnitErr_InvalidScope;
        // Called without a pointer, the function only gives the number of entries. Zero makes the
        // property look absent rather than empty.
        const UInt32 n = SupportedNumChannels(nullptr);
        if (n == 0) return kAudioUnitErr_InvalidProperty;
        outDataSize = UInt32(sizeof(AUChannelInfo)) * n;
        break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        break;
    case kAudioUnitProperty_TailTime:
        if (!global) return kAudioUnitErr_InvalidScope;
        if (!SupportsTail()) return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(Float64);
        break;
    case kAudioUnitProperty_LastRenderError:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(OSStatus);
        break;
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        break;
    case kAudioUnitProperty_ShouldAllocateBuffer:
        if (inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        GetScope(inScope).GetIOElement(inElement);
        outDataSize = sizeof(UInt32);
        outWritable = true;
        break;
    case kAudioUnitProperty_PresentPreset:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(AUPreset);
        outWritable = true;
        break;
    case kAudioUnitProperty_IconLocation: {
        if (!global) return kAudioUnitErr_InvalidScope;
        // The only way to learn whether there is an icon is to ask for one; the copy is released
        // since only its size is reported. DispatchGetProperty asks again for the copy it hands
        // out.
        CFURLRef url = CopyIconLocation();
        if (!url) return kAudioUnitErr_InvalidProperty;
        CFRelease(url);
        outDataSize = sizeof(CFURLRef);
        break;
    }
    default:
        return GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
    }
    // The result is dropped: this is the existence check for the ids whose element field really is
    // an element. For global properties it runs against the one element of the global scope.
    if (!elementIsParameter) GetScope(inScope).SafeGetElement(inElement);
    return noErr;
}

// Writes the value to outData, which must have room for the size reported by the info call;
// clientGetProperty takes care of that for hosts. Values holding references are handed over with
// one the receiver must release.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, void* outData) {
    UInt32 size = 0;
    bool writable = false;
    // Runs all scope, element and availability checks first, so the cases below can read directly.
    OSStatus result = DispatchGetPropertyInfo(inID, inScope, inElement, size, writable);
    if (result != noErr) return result;
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        // Makes a new dictionary on each read, and the receiver owns it.
        return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_SampleRate: {
        // The same redirection as in the info call: the global scope reports the rate of the
        // output element with this number.
        const AudioUnitScope scope = inScope == kAudioUnitScope_Global ? kAudioUnitScope_Output : inScope;
        writeValue(outData, GetScope(scope).GetIOElement(inElement).sampleRate());
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat:
        writeValue(outData, GetScope(inScope).GetIOElement(inElement).GetStreamFormat());
        return noErr;
    case kAudioUnitProperty_ShouldAllocateBuffer:
        writeValue(outData, UInt32(GetScope(inScope).GetIOElement(inElement).willAllocateBuffer() ? 1 : 0));
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        // The ids of the element with the most parameters: the size reported is counted from that one.
        AUScope& scope = GetScope(inScope);
        const UInt32 most = scope.maxParameterCount();
        for (UInt32 i = 0; i < scope.numberOfElements(); ++i) {
            AUElement* e = scope.GetElement(i);
            // Takes the first element that reaches the maximum. Copying a shorter list would leave
            // the end of the caller's buffer unwritten, although its size was reported as filled.
            if (e->numberOfParameters() != most) continue;
            std::vector<AudioUnitParameterID> ids(most);
            e->copyParameterList(ids.data());
            if (most) std::memcpy(outData, ids.data(), most * sizeof(AudioUnitParameterID));
            break;
        }
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        AudioUnitParameterInfo info{};
        result = GetParameterInfo(inScope, inElement, info);
        if (result == noErr) writeValue(outData, info);
        return result;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
        CFArrayRef strings = nullptr;
        result = GetParameterValueStrings(inScope, inElement, &strings);
        if (result == noErr) writeValue(outData, strings);
        return result;
    }
    case kAudioUnitProperty_ElementCount:
        writeValue(outData, GetScope(inScope).numberOfElements());
        return noErr;
    case kAudioUnitProperty_Latency:
        writeValue(outData, GetLatency());
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* infos = nullptr;
        const UInt32 n = SupportedNumChannels(&infos);
        if (n && infos) std::memcpy(outData, infos, n * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        writeValue(outData, maxFramesPerSlice_);
        return noErr;
    case kAudioUnitProperty_TailTime:
        writeValue(outData, GetTailTime());
        return noErr;
    case kAudioUnitProperty_LastRenderError:
        // Reading also resets the error to noErr, in one atomic step so that an error stored by
        // the render thread in between is not lost. Asking only for the size does not reset it,
        // because clientGetProperty then never gets here.
        writeValue(outData, lastRenderError_.exchange(noErr));
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        return kAudioUnitErr_InvalidProperty; // write-only
    case kAudioUnitProperty_PresentPreset: {
        // The number is -1 for whatever name is set, since the unit stores only the name. The
        // extra retain gives the receiver its own reference, which stays valid if the name changes
        // later.
        AUPreset preset{-1, static_cast<CFStringRef>(CFRetain(presetName_))};
        writeValue(outData, preset);
        return noErr;
    }
    case kAudioUnitProperty_IconLocation: {
        CFURLRef url = CopyIconLocation();
        if (!url) return kAudioUnitErr_InvalidProperty;
        // The reference made by CopyIconLocation passes to the receiver, so it is not released
        // here.
        writeValue(outData, url);
        return noErr;
    }
    default:
        return GetProperty(inID, inScope, inElement, outData);
    }
}

// Accepts packed 32-bit native-endian float PCM only, the same in every scope and element. The
// size of a frame depends on the layout: interleaved stereo needs 2 * 4 = 8 bytes, non-interleaved
// stereo 4, because each buffer then holds one channel. Mono needs 4 with or without the flag.
bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& f) {
    const bool interleaved =
        f.mChannelsPerFrame > 1 && (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    // Computed in 64 bits so that a huge channel count cannot wrap around to a small size that
    // happens to match.
    const UInt64 bytesPerFrame = UInt64(sizeof(Float32)) * (interleaved ? f.mChannelsPerFrame : 1);
    return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0 &&
           (f.mFormatFlags & (kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger)) == 0 &&
           f.mBitsPerChannel == 32 && f.mFramesPerPacket == 1 && f.mBytesPerPacket == f.mBytesPerFrame &&
           f.mBytesPerFrame == bytesPerFrame && std::isfinite(f.mSampleRate) && f.mSampleRate > 0.0;
}

// Reached only with a format that is valid, writable and different from the previous one. The base
// version just stores it in the element.
OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& inNewFormat) {
    GetScope(inScope).GetIOElement(inElement).SetStreamFormat(inNewFormat);
    return noErr;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    const bool global = inScope == kAudioUnitScope_Global;
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        if (!global) return kAudioUnitErr_InvalidScope;
        if (inDataSize != sizeof(CFPropertyListRef)) return kAudioUnitErr_InvalidPropertyValue;
        return RestoreState(readValue<CFPropertyListRef>(inData));
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        AUIOElement& element = GetScope(inScope).GetIOElement(inElement);
        // A copy, because the sample rate case changes only one field of it and ChangeStreamFormat
        // needs the old format beside the new one.
        const AudioStreamBasicDescription previous = element.GetStreamFormat();
        AudioStreamBasicDescription format = previous;
        if (inID == kAudioUnitProperty_SampleRate) {
            if (inDataSize != sizeof(Float64)) return kAudioUnitErr_InvalidPropertyValue;
            format.mSampleRate = readValue<Float64>(inData);
        } else {
            // mReserved, the last field, may be left out.
            if (inDataSize < offsetof(AudioStreamBasicDescription, mReserved))
                return kAudioUnitErr_InvalidPropertyValue;
            // Starting from zeros gives mReserved a defined value when the host leaves it out: 36
            // bytes are enough, 40 are the whole struct, and anything beyond that is ignored.
            format = AudioStreamBasicDescription{};
            std::memcpy(&format, inData, std::min<std::size_t>(inDataSize, sizeof format));
        }
        // The order matters. Validity comes first, so a rate that is not finite never reaches the
        // comparison; an equal format is then accepted even where the format is not writable, so a
        // host may repeat its settings on a running unit.
        if (!ValidFormat(inScope, inElement, format)) return kAudioUnitErr_FormatNotSupported;
        if (sameFormat(previous, format)) return noErr;
        if (!StreamFormatWritable(inScope, inElement)) return kAudioUnitErr_PropertyNotWritable;
        return ChangeStreamFormat(inScope, inElement, previous, format);
    }
    case kAudioUnitProperty_ElementCount: {
        AUScope& scope = GetScope(inScope);
        if (inDataSize != sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        // The number of elements is fixed at construction. Setting the present count succeeds as a
        // no-op, and any other count is refused.
        return readValue<UInt32>(inData) == scope.numberOfElements() ? noErr
                                                                     : kAudioUnitErr_PropertyNotWritable;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (!global) return kAudioUnitErr_InvalidScope;
        if (inDataSize != sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        const UInt32 frames = readValue<UInt32>(inData);
        // The present value is accepted even while initialized. A new one has to wait for cleanup,
        // since the buffers have been allocated for the old size.
        if (frames == maxFramesPerSlice_) return noErr;
        if (IsInitialized()) return kAudioUnitErr_Initialized;
        if (frames == 0) return kAudioUnitErr_InvalidPropertyValue;
        maxFramesPerSlice_ = frames;
        return noErr;
    }
    case kAudioUnitProperty_ShouldAllocateBuffer: {
        if (inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        AUIOElement& element = GetScope(inScope).GetIOElement(inElement);
        if (inDataSize != sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        const bool allocate = readValue<UInt32>(inData) != 0;
        if (allocate == element.willAllocateBuffer()) return noErr;
        // The choice takes effect when buffers are allocated, which happens in DoInitialize, so it
        // cannot change after that.
        if (IsInitialized()) return kAudioUnitErr_Initialized;
        element.setWillAllocateBuffer(allocate);
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        if (inDataSize < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
        const auto callback = readValue<AURenderCallbackStruct>(inData);
        // Unlike the buffer settings above, this is allowed while the unit is initialized.
        Input(inElement).setInputCallback(callback.inputProc, callback.inputProcRefCon);
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset: {
        if (!global) return kAudioUnitErr_InvalidScope;
        if (inDataSize != sizeof(AUPreset)) return kAudioUnitErr_InvalidPropertyValue;
        const auto preset = readValue<AUPreset>(inData);
        // The unit has no factory presets: only a named preset of the user's (a negative number) is taken.
        if (preset.presetNumber >= 0 || !preset.presetName ||
            CFGetTypeID(preset.presetName) != CFStringGetTypeID())
            return kAudioUnitErr_InvalidPropertyValue;
        setPresetName(preset.presetName);
        return noErr;
    }
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_TailTime:
    case kAudioUnitProperty_LastRenderError:
    case kAudioUnitProperty_IconLocation:
        // These ids exist but are read-only. Naming them keeps them away from SetProperty, whose
        // default answer would be that the property is unknown.
        return kAudioUnitErr_PropertyNotWritable;
    default:
        return SetProperty(inID, inScope, inElement, inData, inDataSize);
    }
}

OSStatus AUBase::DispatchRemovePropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                             AudioUnitElement inElement) {
    return RemovePropertyValue(inID, inScope, inElement);
}

// The entry for hosts: turns exceptions into status codes and fits the value to the caller's
// buffer. With a null outData it only reports the size. On an error from the dispatch or an
// exception the size becomes 0, while a refused argument at the top leaves it as it was.
OSStatus AUBase::clientGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    if (!ioDataSize) return kAudio_ParamError;
    try {
        UInt32 actual = 0;
        bool writable = false;
        if (outData && *ioDataSize == 0) return kAudio_ParamError;
        OSStatus result = DispatchGetPropertyInfo(inID, inScope, inElement, actual, writable);
        if (result == noErr && !outData) {
            *ioDataSize = actual;
            return noErr;
        }
        if (result == noErr) {
            if (*ioDataSize < actual && AUOwnedReferences::holdsReferences(inID)) {
                // A cut copy of a value that carries references the caller must release would leak what was
                // cut off (and could hand over half a pointer): refuse it instead.
                result = kAudio_ParamError;
            } else if (*ioDataSize < actual) {
                // Produce the whole value, hand over what fits; the size stays as the caller gave it.
                std::vector<UInt8> whole(actual);
                // A host that gives 4 bytes for an 8-byte sample rate gets the first 4 bytes, and
                // *ioDataSize stays 4. The value goes through a full-size vector because
                // DispatchGetProperty knows nothing of the smaller buffer and would write past its
                // end.
                result = DispatchGetProperty(inID, inScope, inElement, whole.data());
                if (result == noErr) std::memcpy(outData, whole.data(), *ioDataSize);
            } else {
                result = DispatchGetProperty(inID, inScope, inElement, outData);
                // A buffer larger than needed is reported back with the size really written.
                if (result == noErr) *ioDataSize = actual;
            }
        }
        if (result != noErr) *ioDataSize = 0;
        return result;
    } catch (...) {
        *ioDataSize = 0;
        return ConvertException();
    }
}

// Data with a size sets the property, neither of them removes it, and one without the other is an
// error. Exceptions, including those from listeners called below, become status codes.
OSStatus AUBase::clientSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    try {
        OSStatus result;
        if (inData && inDataSize)
            result = DispatchSetProperty(inID, inScope, inElement, inData, inDataSize);
        else if (!inData && inDataSize == 0)
            result = DispatchRemovePropertyValue(inID, inScope, inElement);
        else
            return kAudio_ParamError;
        // Sent after every success, also when the value was already the same. Restoring class info
        // therefore tells listeners of the preset first, from RestoreState, and of the class info
        // after that.
        if (result == noErr) PropertyChanged(inID, inScope, inElement);
        return result;
    } catch (...) {
        return ConvertException();
    }
}

// The defaults for ids the base does not answer.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&, bool&) {
    return kAudioUnitErr_InvalidProperty;
}
OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
}
OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32) {
    return kAudioUnitErr_InvalidProperty;
}
OSStatus AUBase::RemovePropertyValue(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    return kAudioUnitErr_InvalidPropertyValue;
}
OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}
OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}
OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32, AudioBufferList&) {
    return kAudio_UnimplementedError;
}

// ---- Listeners -------------------------------------------------------------------------------------------

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                     void* inUserData) {
    if (!inProc) return kAudio_ParamError;
    std::lock_guard lock(listenersMutex_);
    // The same registration may be added twice and is then called twice; one removal takes out
    // both.
    listeners_.push_back(PropertyListener{inID, inProc, inUserData});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                        void* inUserData, bool matchUserData) {
    std::lock_guard lock(listenersMutex_);
    // Without matchUserData, every registration of this procedure for the property goes, whatever
    // its user data. Finding none is still a success.
    std::erase_if(listeners_, [&](const PropertyListener& l) {
        return l.propertyID == inID && l.proc == inProc && (!matchUserData || l.userData == inUserData);
    });
    return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement) {
    // A copy, so that a listener may add or remove listeners while it is being called.
    std::vector<PropertyListener> toCall;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto& l : listeners_)
            if (l.propertyID == inID) toCall.push_back(l);
    }
    // The mutex is released before the calls, since a listener that adds or removes listeners
    // would otherwise lock it a second time. A listener removed after the copy was made can still
    // get this one call.
    for (const auto& l : toCall)
        l.proc(l.userData, GetComponentInstance(), inID, inScope, inElement);
}

// Registers without a lock, as the render thread reads the same slots. Adding a pair that is
// already present succeeds and does not take a second slot; when all slots are in use the call
// fails with kAudio_MemFullError.
OSStatus AUBase::AddRenderNotification(AURenderCallback inProc, void* inRefCon) {
    if (!inProc) return kAudio_ParamError;
    for (auto& n : renderNotifications_)
        if (n.proc.load(std::memory_order_acquire) == inProc &&
            n.refCon.load(std::memory_order_relaxed) == inRefCon)
            return noErr;
    for (UInt32 slot = 0; slot < kMaxRenderNotifications; ++slot) {
        RenderNotification& n = renderNotifications_[slot];
        AURenderCallback expected = nullptr;
        // Claim the slot with a marker the render thread skips, then publish the pair with the procedure
        // last.
        const AURenderCallback claimed = &AUBase::claimedSlotMarker;
        // A failed exchange writes the slot's current value into expected, which is why expected
        // is set to null again for each slot.
        if (!n.proc.compare_exchange_strong(expected, claimed, std::memory_order_acq_rel)) continue;
        n.refCon.store(inRefCon, std::memory_order_relaxed);
        // The release store pairs with the acquire load in DoRender: a render thread that sees
        // this procedure also sees the refCon stored just before it.
        n.proc.store(inProc, std::memory_order_release);
        // Then the render thread's bound covers the slot (another thread may be raising it too).
        UInt32 bound = renderNotificationSlots_.load(std::memory_order_relaxed);
        // The bound only grows. If slot 2 was taken while the bound is 1, it becomes 3; if another
        // thread has already raised it to 4, the failed exchange reloads it and the loop ends.
        // Reusing a lower slot leaves it unchanged.
        while (bound < slot + 1 &&
               !renderNotificationSlots_.compare_exchange_weak(bound, slot + 1, std::memory_order_release,
                                                               std::memory_order_relaxed)) {
        }
        return noErr;
    }
    return kAudio_MemFullError;
}

// Empties every slot holding this pair so that it can be claimed again. The bound stays, and
// DoRender skips the empty slot. Removing a pair that is not there also succeeds.
OSStatus AUBase::RemoveRenderNotification(AURenderCallback inProc, void* inRefCon) {
    for (auto& n : renderNotifications_)
        if (n.proc.load(std::memory_order_acquire) == inProc &&
            n.refCon.load(std::memory_order_relaxed) == inRefCon)
            n.proc.store(nullptr, std::memory_order_release);
    return noErr;
}

// Serves only through its address, as a value that is neither null nor a host's procedure.
// DoRender compares against it and passes over the slot, so the body is not meant to run.
OSStatus AUBase::claimedSlotMarker(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                                   AudioBufferList*) {
    return noErr;
}

// ---- Parameters ------------------------------------------------------------------------------------------

OSStatus AUBase::checkParameterAddress(AudioUnitScope inScope, AudioUnitElement inElement,
                                       AudioUnitParameterID inID) noexcept {
    // The scope constants count up from global to part, so one comparison separates an unknown
    // scope from a missing element. The part scope passes here but ends as an invalid element,
    // since elementOrNull has no case for it.
    if (inScope > kAudioUnitScope_Part) return kAudioUnitErr_InvalidScope;
    AUElement* element = elementOrNull(inScope, inElement);
    if (!element) return kAudioUnitErr_InvalidElement;
    return element->hasParameter(inID) ? noErr : kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue& outValue) {
    OSStatus result = checkParameterAddress(inScope, inElement, inID);
    if (result != noErr) return result;
    // The address was checked just above, so the element is not null and the parameter exists.
    elementOrNull(inScope, inElement)->tryGetParameter(inID, outValue);
    return noErr;
}

// Hosts change parameters the unit made; they cannot make new ones.
OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue inValue, UInt32) {
    // The check refuses an unknown id before anything is written, so a host's call never adds an
    // entry to the parameter map that the render thread may be reading.
    OSStatus result = checkParameterAddress(inScope, inElement, inID);
    if (result != noErr) return result;
    elementOrNull(inScope, inElement)->trySetExistingParameter(inID, inValue);
    return noErr;
}

// Stores events for the next render cycle. The whole batch is checked before any of it is copied,
// so one bad event or a lack of room leaves the queue as it was.
OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* inEvents, UInt32 inNumEvents) {
    if (!inEvents && inNumEvents) return kAudio_ParamError;
    for (UInt32 i = 0; i < inNumEvents; ++i) {
        const AudioUnitParameterEvent& e = inEvents[i];
        if (e.eventType != kParameterEvent_Immediate && e.eventType != kParameterEvent_Ramped)
            return kAudio_ParamError;
        OSStatus result = checkParameterAddress(e.scope, e.element, e.parameter);
        if (result != noErr) return result;
    }
    // Written as a subtraction because the sum of the two counts could wrap around for a huge
    // inNumEvents. The count never exceeds the maximum, so the difference cannot go below zero.
    if (inNumEvents > kMaxScheduledEvents - numScheduledEvents_) return kAudio_MemFullError;
    std::copy(inEvents, inEvents + inNumEvents, scheduledEvents_.begin() + numScheduledEvents_);
    numScheduledEvents_ += inNumEvents;
    return noErr;
}

namespace {
// Where a ramp starts and ends inside a cycle of cycleFrames frames, and its value at a frame.
struct RampPoints {
    // Frame offsets in the range 0 to cycleFrames, both included.
    UInt32 start, end;
};
// A ramp may have begun in an earlier cycle, so its start can be negative. With start -64,
// duration 256 and a cycle of 512 frames, the end is 192 and the points are 0 and 192. The sum is
// made in 64 bits because offset and duration together may exceed 32.
RampPoints rampPoints(const AudioUnitParameterEvent& e, UInt32 cycleFrames) {
    const SInt64 start = e.eventValues.ramp.startBufferOffset;
    const SInt64 end = start + SInt64(e.eventValues.ramp.durationInFrames);
    auto clampToCycle = [&](SInt64 v) { return UInt32(std::clamp<SInt64>(v, 0, cycleFrames)); };
    return RampPoints{clampToCycle(start), clampToCycle(end)};
}
// Interpolates linearly from the unclamped start, so a ramp continued from an earlier cycle has
// the right value at frame 0: with start -64 and duration 256, t is 64 / 256 = 0.25, and a ramp
// from 0 to 1 gives 0.25. A duration of zero jumps to the end value and avoids the division.
AudioUnitParameterValue rampValueAt(const AudioUnitParameterEvent& e, UInt32 frame) {
    const auto& r = e.eventValues.ramp;
    if (r.durationInFrames == 0) return r.endValue;
    const double t =
        std::clamp((double(frame) - double(r.startBufferOffset)) / double(r.durationInFrames), 0.0, 1.0);
    return AudioUnitParameterValue(double(r.startValue) + (double(r.endValue) - double(r.startValue)) * t);
}
} // namespace

// Applies the events that fall exactly on this offset. Offsets are compared for equality, so
// rendering code has to call it at 0 and at each boundary from scheduledSliceBoundaries; an offset
// it passes over loses its events. When several events set one parameter at the same offset, the
// last one scheduled wins.
void AUBase::applyScheduledEventsAt(UInt32 offset, UInt32 cycleFrames) noexcept {
    for (UInt32 i = 0; i < numScheduledEvents_; ++i) {
        const AudioUnitParameterEvent& e = scheduledEvents_[i];
        AUElement* element = elementOrNull(e.scope, e.element);
        if (!element) continue;
        if (e.eventType == kParameterEvent_Immediate) {
            // An event at or past the end of the cycle is moved to its end: offset 700 in a cycle
            // of 512 is applied when offset is 512. It makes no slice boundary.
            if (std::min(e.eventValues.immediate.bufferOffset, cycleFrames) == offset)
                element->trySetExistingParameter(e.parameter, e.eventValues.immediate.value);
            continue;
        }
        // A ramp moves in steps: its value where it starts in this cycle, and where it ends.
        const RampPoints points = rampPoints(e, cycleFrames);
        // A ramp that goes on past the cycle has its end clamped to cycleFrames, and rampValueAt
        // then gives the value reached there, not the final one. A ramp that ended before the
        // cycle has both points at 0 and gives its end value.
        if (points.start == offset || points.end == offset)
            element->trySetExistingParameter(e.parameter, rampValueAt(e, offset));
    }
}

// Collects the offsets inside the cycle where a parameter changes, in rising order and without
// duplicates, so that rendering can be cut there. Events at 128, 64 and 128 in a cycle of 512 give
// 64 and 128. The result points into sliceBoundaries_ and is overwritten by the next call.
UInt32 AUBase::scheduledSliceBoundaries(UInt32 frames, const UInt32*& outBoundaries) noexcept {
    UInt32 count = 0;
    auto add = [&](UInt32 offset) {
        // The cycle starts and ends at these offsets anyway, and a boundary there would make an
        // empty slice.
        if (offset == 0 || offset >= frames) return;
        UInt32* end = sliceBoundaries_.data() + count;
        UInt32* at = std::lower_bound(sliceBoundaries_.data(), end, offset);
        if (at != end && *at == offset) return;
        // Moves the larger offsets up by one place to keep the list sorted. There is always room:
        // an event adds at most two offsets, and the vector was made for twice the maximum number
        // of events. Nothing is allocated on the render thread.
        std::copy_backward(at, end, end + 1);
        *at = offset;
        ++count;
    };
    for (UInt32 i = 0; i < numScheduledEvents_; ++i) {
        const AudioUnitParameterEvent& e = scheduledEvents_[i];
        if (e.eventType == kParameterEvent_Immediate) {
            add(e.eventValues.immediate.bufferOffset);
        } else {
            const RampPoints points = rampPoints(e, frames);
            add(points.start);
            add(points.end);
        }
    }
    outBoundaries = sliceBoundaries_.data();
    return count;
}

// ---- Rendering -------------------------------------------------------------------------------------------

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                          UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
    // Stands in when the caller passes no flags, so that Render can always take a reference.
    AudioUnitRenderActionFlags noFlags = 0;
    AudioUnitRenderActionFlags& flags = ioActionFlags ? *ioActionFlags : noFlags;
    if (!inTimeStamp || !ioData) return kAudio_ParamError;
    // These checks come before notifications and Render. A call refused here is not stored as the
    // last render error and leaves the scheduled events in place.
    if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
    AUElement* bus = outputScope_.GetElement(inBusNumber);
    if (!bus) return kAudioUnitErr_InvalidElement;
    // The elements' buffers hold maxFramesPerSlice_ frames, so a longer request could not fit.
    if (inNumberFrames > maxFramesPerSlice_) return kAudioUnitErr_TooManyFramesToProcess;
    auto& output = static_cast<AUIOElement&>(*bus);
    if (ioData->mNumberBuffers != output.numberOfBuffers()) return kAudio_ParamError;
    if (!output.fillAndMatchLayout(*ioData, inNumberFrames)) return kAudio_ParamError;

    // Only the slots ever claimed: most units have no notification at all, and the render thread then
    // reads one atomic per phase instead of all the slots.
    const UInt32 slots = renderNotificationSlots_.load(std::memory_order_acquire);
    // Both phases use the bound read above, so they go over the same range of slots even if it is
    // raised meanwhile.
    auto notify = [&](AudioUnitRenderActionFlags phase) {
        for (UInt32 slot = 0; slot < slots; ++slot) {
            RenderNotification& n = renderNotifications_[slot];
            AURenderCallback proc = n.proc.load(std::memory_order_acquire);
            if (!proc || proc == &AUBase::claimedSlotMarker) continue;
            // Each procedure gets its own copy of the flags with the phase added. What it changes
            // there reaches neither Render nor the caller nor the next procedure.
            AudioUnitRenderActionFlags f = flags | phase;
            proc(n.refCon.load(std::memory_order_relaxed), &f, inTimeStamp, inBusNumber, inNumberFrames,
                 ioData);
        }
    };
    notify(kAudioUnitRenderAction_PreRender);
    OSStatus result = Render(flags, *inTimeStamp, inNumberFrames, *ioData);
    // Runs after a failed render too, with the error flag added, so that hosts always get the call
    // that closes the cycle.
    notify(kAudioUnitRenderAction_PostRender |
           (result != noErr ? kAudioUnitRenderAction_PostRenderError : 0));
    // Only failures are stored, so a later good cycle does not hide an error before the host has
    // read it.
    if (result != noErr) lastRenderError_.store(result, std::memory_order_relaxed);
    // Events last for one cycle, whether Render succeeded or not, and their offsets count from its
    // start. A ramp that is to run on must be scheduled again, with a start offset that is
    // negative by then.
    numScheduledEvents_ = 0;
    return result;
}

// ---- Class info ------------------------------------------------------------------------------------------

OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    const AudioComponentDescription desc = GetComponentDescription();
    // The CFType callbacks make the dictionary retain what is put in, which lets the code below
    // release its own references at once.
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    setSInt32(dict, kAUPresetVersionKey, 0);
    // The component codes are unsigned but stored as signed numbers. RestoreState casts them back
    // before comparing, so codes with the top bit set survive.
    setSInt32(dict, kAUPresetTypeKey, SInt32(desc.componentType));
    setSInt32(dict, kAUPresetSubtypeKey, SInt32(desc.componentSubType));
    setSInt32(dict, kAUPresetManufacturerKey, SInt32(desc.componentManufacturer));

    std::vector<UInt8> blob;
    // Elements are appended one after another with their scope and index, so the blob can be read
    // without knowing how many there are. The group scope is not written, although
    // restoreParameterData accepts its number.
    for (AudioUnitScope s : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AUScope& scope = GetScope(s);
        for (UInt32 i = 0; i < scope.numberOfElements(); ++i)
            scope.GetElement(i)->saveState(blob, s, i);
    }
    // CFDataCreate copies the bytes, so the vector may go. Without any saved elements the data is
    // empty, which restores as a success that changes nothing.
    CFDataRef data = CFDataCreate(nullptr, blob.data(), CFIndex(blob.size()));
    setObject(dict, kAUPresetDataKey, data);
    CFRelease(data);
    setObject(dict, kAUPresetNameKey, presetName_);
    *outData = dict;
    return noErr;
}

// Checks the identity of the state before applying it: a dictionary without a part key, version 0,
// and the same subtype and manufacturer as this unit. The parameters come before the name, so data
// that is refused leaves the preset name unchanged too.
OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
    if (!inData || CFGetTypeID(inData) != CFDictionaryGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    auto dict = static_cast<CFDictionaryRef>(inData);
    if (getValue(dict, kAUPresetPartKey)) return kAudioUnitErr_InvalidPropertyValue;
    SInt32 version = -1, subtype = 0, manufacturer = 0;
    if (!getSInt32(dict, kAUPresetVersionKey, version) || version != 0)
        return kAudioUnitErr_InvalidPropertyValue;
    const AudioComponentDescription desc = GetComponentDescription();
    if (!getSInt32(dict, kAUPresetSubtypeKey, subtype) || UInt32(subtype) != desc.componentSubType ||
        !getSInt32(dict, kAUPresetManufacturerKey, manufacturer) ||
        UInt32(manufacturer) != desc.componentManufacturer)
        return kAudioUnitErr_InvalidPropertyValue;

    // A dictionary without parameter data is accepted and then changes only the name. Data of
    // another type is an error.
    if (CFTypeRef data = getValue(dict, kAUPresetDataKey)) {
        if (CFGetTypeID(data) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
        OSStatus result = restoreParameterData(static_cast<CFDataRef>(data));
        if (result != noErr) return result;
    }
    // A missing name, or one that is no string, does not fail the restore, since the parameters
    // have been applied by then; the default name is used.
    CFTypeRef name = getValue(dict, kAUPresetNameKey);
    setPresetName(name && CFGetTypeID(name) == CFStringGetTypeID() ? static_cast<CFStringRef>(name)
                                                                   : CFSTR("Untitled"));
    PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    return noErr;
}

// Checks the whole blob before changing anything, so that a damaged one leaves every value as it was.
OSStatus AUBase::restoreParameterData(CFDataRef data) {
    const UInt8* bytes = CFDataGetBytePtr(data);
    const std::size_t length = std::size_t(CFDataGetLength(data));
    // Each record has a header of scope, element and pair count, 4 bytes each, followed by pairs
    // of a 4-byte parameter id and 4 bytes of float value, all big-endian. An element with two
    // parameters takes 12 + 2 * 8 = 28 bytes.
    constexpr std::size_t kHeader = 12, kPair = 8;
    for (std::size_t pos = 0; pos < length;) {
        if (length - pos < kHeader) return kAudioUnitErr_InvalidPropertyValue;
        const UInt32 scope = readBigEndian(bytes + pos), count = readBigEndian(bytes + pos + 8);
        // Divides the bytes left instead of multiplying the count, so a huge count cannot
        // overflow. With 28 bytes left, (28 - 12) / 8 = 2 pairs are allowed. The check before it
        // keeps the subtraction from going below zero.
        if (count > (length - pos - kHeader) / kPair) return kAudioUnitErr_InvalidPropertyValue;
        GetScope(scope); // an unknown scope answers kAudioUnitErr_InvalidScope
        pos += kHeader + std::size_t(count) * kPair;
    }
    // The second pass reads without bounds checks, since the first has proved that every header
    // and pair lies inside the data.
    for (std::size_t pos = 0; pos < length;) {
        const UInt32 scope = readBigEndian(bytes + pos), elementIndex = readBigEndian(bytes + pos + 4),
                     count = readBigEndian(bytes + pos + 8);
        pos += kHeader;
        // Elements the unit does not have are skipped; so are parameters it does not have while initialized,
        // when the render thread may be reading the parameter map.
        AUElement* element = GetScope(scope).GetElement(elementIndex);
        // The position moves on in the loop header, so the pairs of a skipped element are still
        // stepped over and the next header is found.
        for (UInt32 i = 0; i < count; ++i, pos += kPair) {
            if (!element) continue;
            const UInt32 paramID = readBigEndian(bytes + pos), bits = readBigEndian(bytes + pos + 4);
            Float32 value;
            // The bits are copied, not converted: 0x3F800000 becomes 1.0 and not a large number.
            std::memcpy(&value, &bits, sizeof value);
            // An existing parameter is set in place at any time. Only when that fails and the unit
            // is not initialized does SetParameter get the value, as it may add an entry to the
            // map.
            if (!element->trySetExistingParameter(paramID, value) && !IsInitialized())
                element->SetParameter(paramID, value);
        }
    }
    return noErr;
}

// Takes its own reference before dropping the old one, so passing the name already stored does not
// free it in between. The name must not be null; both callers check that.
void AUBase::setPresetName(CFStringRef name) {
    CFRetain(name);
    if (presetName_) CFRelease(presetName_);
    presetName_ = name;
}
