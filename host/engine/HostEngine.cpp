// SPDX-License-Identifier: MIT
// HostEngine: bundle registration, the instance's life and the checked client calls. [main-thread], except
// render() [render-thread], which builds a message only when the unit fails.
#include "host/engine/HostEngine.h"
#include "host/engine/StandardErrorCapture.h"

#include "AudioToolbox/AUNames.h"
#include "AudioToolbox/AUOwnedReferences.h"
#include "CoreFoundation/CFRef.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Turns a status into an exception, so code after a checked call may rely on its success. The call
// text is an ordinary argument: callers build it before the status is looked at, even when nothing
// failed, which is why render() tests the status itself first.
void checkStatus(OSStatus status, const std::string& call) {
    if (status != noErr) throw HostError(call + " failed: " + AUNames::status(status));
}

std::string propertyAddress(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement) {
    return AUNames::property(inID) + ", " + AUNames::scope(inScope) + ", " + std::to_string(inElement);
}

// Can change the record it is given: once a CFString name has been read, the pointer is cleared,
// so a second call with the same record answers the C name instead.
std::string parameterName(AudioUnitParameterInfo& info) {
    // Both the flag and the pointer must be there before the CFString is used. The C name is
    // measured within its array, since a name that fills it may have no terminating zero.
    if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) == 0 || info.cfNameString == nullptr)
        return std::string(info.name, strnlen(info.name, sizeof info.name));
    // The text is taken out before the release, which may destroy the string.
    std::string name = toStdString(info.cfNameString);
    AUOwnedReferences::release(kAudioUnitProperty_ParameterInfo, &info, sizeof info);
    info.cfNameString = nullptr;
    return name;
}

std::string versionText(UInt32 version) {
    // The major number is the whole upper 16 bits, the minor and the patch one byte each, all
    // printed in decimal: 0x00010A03 gives "1.10.3".
    return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

std::string fourCharText(OSType code) {
    std::string text;
    // Takes the highest byte first, so 0x61756678 yields 0x61, 0x75, 0x66, 0x78: "aufx".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((code >> shift) & 0xFF);
        // One unprintable byte turns the whole code into hex, dropping the letters gathered so
        // far. Bytes from 0x80 up are caught whether char is signed (negative, below 0x20) or
        // unsigned (above 0x7E).
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        text += c;
    }
    return text;
}

AudioStreamBasicDescription floatFormat(Float64 sampleRate, UInt32 channels, bool interleaved) {
    AudioStreamBasicDescription f;
    // The last argument asks for non-interleaved data, hence the negation. Two channels then make
    // 4 bytes per frame in each buffer, against 8 bytes per frame in one interleaved buffer.
    FillOutASBDForLPCM(f, sampleRate, channels, 32, 32, true, false, !interleaved);
    return f;
}

AudioComponent HostEngine::registerBundle(const Options& options) {
    const CFRef<CFURLRef> url = makeFileURL(options.unitPath, true);
    if (!url) throw HostError("no unit bundle path given");
    const UInt32 flags = options.legacy ? kAudioComponentRegisterBundle_UseLegacyEntry : 0;
    OSStatus status = noErr;
    AudioComponent component = nullptr;
    // The status and component come back through the captured references, while the return value
    // is what was written to standard error during the call.
    const std::string why = captureStandardErrorLine(
        [&] { status = AudioComponentRegisterBundle(url.get(), flags, &component); });
    if (status != noErr) {
        throw HostError("AudioComponentRegisterBundle(" + options.unitPath +
                        ") failed: " + AUNames::status(status) + (why.empty() ? "" : " (" + why + ")"));
    }
    // A registration that succeeded may still have printed something; it was captured, so it is
    // passed on here instead of being lost.
    if (!why.empty()) std::fprintf(stderr, "quillane: %s\n", why.c_str());
    return component;
}

// Registration runs before the delegated constructor opens anything, so a refused bundle throws
// with no instance to dispose of.
HostEngine::HostEngine(const Options& options) : HostEngine(options, registerBundle(options)) {}

HostEngine::HostEngine(const Options& options, AudioComponent component)
    : options_(options), component_(component) {
    // If this throws, the object was never constructed and the destructor does not run.
    checkStatus(AudioComponentInstanceNew(component_, &unit_), "AudioComponentInstanceNew");
}

HostEngine::~HostEngine() {
    // Errors on the way out are reported but change nothing: the instance goes either way.
    if (initialized_) {
        // Printed rather than thrown: an exception leaving a destructor would end the program.
        if (OSStatus s = AudioUnitUninitialize(unit_); s != noErr)
            std::fprintf(stderr, "quillane: AudioUnitUninitialize failed: %s\n", AUNames::status(s).c_str());
    }
    if (OSStatus s = AudioComponentInstanceDispose(unit_); s != noErr)
        std::fprintf(stderr, "quillane: AudioComponentInstanceDispose failed: %s\n",
                     AUNames::status(s).c_str());
}

std::string HostEngine::componentName() const {
    CFRef<CFStringRef> name;
    // The Copy call hands over a reference, which the CFRef releases on return, after the text has
    // been converted.
    checkStatus(AudioComponentCopyName(component_, name.out()), "AudioComponentCopyName");
    return toStdString(name.get());
}

UInt32 HostEngine::componentVersion() const {
    UInt32 version = 0;
    checkStatus(AudioComponentGetVersion(component_, &version), "AudioComponentGetVersion");
    return version;
}

AudioComponentDescription HostEngine::componentDescription() const {
    AudioComponentDescription desc{};
    checkStatus(AudioComponentGetDescription(component_, &desc), "AudioComponentGetDescription");
    return desc;
}

std::optional<UInt32> HostEngine::unitVersion() const {
    if (!options_.legacy) return std::nullopt;
    ComponentResult version = CallComponentVersion(unit_);
    // One signed result carries both answers: negative is an error status and throws, anything
    // else is the version, such as 0x00020200.
    if (version < 0) checkStatus(version, "CallComponentVersion");
    return static_cast<UInt32>(version);
}

void HostEngine::initialize() {
    checkStatus(AudioUnitInitialize(unit_), "AudioUnitInitialize");
    // Reached only on success, so after a failed initialization the destructor skips the
    // uninitialize call.
    initialized_ = true;
}

void prepareUnitToRender(AudioUnit unit, const RenderPreparation& p) {
    auto set = [&](AudioUnitPropertyID inID, AudioUnitScope inScope, const void* data, UInt32 size) {
        checkStatus(AudioUnitSetProperty(unit, inID, inScope, 0, data, size),
                    "AudioUnitSetProperty(" + propertyAddress(inID, inScope, 0) + ")");
    };
    // Formats and slice size are settled while the unit is uninitialized, because an initialized
    // unit may refuse to change them.
    checkStatus(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        set(kAudioUnitProperty_StreamFormat, scope, &p.format, sizeof p.format);
    if (p.maxFramesPerSlice != 0)
        set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, &p.maxFramesPerSlice,
            sizeof p.maxFramesPerSlice);
    if (p.input.inputProc != nullptr)
        set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, &p.input, sizeof p.input);
    // A unit that does not take the property keeps its buffers: it renders as well with them, holding more.
    const UInt32 allocate = p.hostGivesBuffers ? 0 : 1;
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        AudioUnitSetProperty(unit, kAudioUnitProperty_ShouldAllocateBuffer, scope, 0, &allocate,
                             sizeof allocate);
    // Comes after all the settings, since a unit sizes its resources from them when it
    // initializes.
    checkStatus(AudioUnitInitialize(unit), "AudioUnitInitialize");
    checkStatus(AudioUnitReset(unit, kAudioUnitScope_Global, 0),
                "AudioUnitReset(" + AUNames::scope(kAudioUnitScope_Global) + ", 0)");
}

void HostEngine::prepareToRender(const RenderPreparation& preparation) {
    // Cleared first, because the sequence begins by uninitializing: if a step throws, the flag
    // stays false and the destructor goes straight to disposal.
    initialized_ = false;
    prepareUnitToRender(unit_, preparation);
    initialized_ = true;
}

void HostEngine::uninitialize() {
    checkStatus(AudioUnitUninitialize(unit_), "AudioUnitUninitialize");
    initialized_ = false;
}

void HostEngine::reset(AudioUnitScope inScope, AudioUnitElement inElement) {
    checkStatus(AudioUnitReset(unit_, inScope, inElement),
                "AudioUnitReset(" + AUNames::scope(inScope) + ", " + std::to_string(inElement) + ")");
}

std::optional<HostEngine::PropertyInfo>
HostEngine::propertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement) const {
    UInt32 size = 0;
    Boolean writable = false;
    OSStatus status = AudioUnitGetPropertyInfo(unit_, inID, inScope, inElement, &size, &writable);
    // The answers of a unit that has no such property there; any other failure is one.
    if (status == kAudioUnitErr_InvalidProperty || status == kAudioUnitErr_InvalidScope ||
        status == kAudioUnitErr_InvalidElement || status == kAudioUnitErr_PropertyNotInUse)
        return std::nullopt;
    checkStatus(status, "AudioUnitGetPropertyInfo(" + propertyAddress(inID, inScope, inElement) + ")");
    return PropertyInfo{size, writable != 0};
}

void HostEngine::getProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             void* outData, UInt32 size) const {
    // Goes in as the room available and comes back as the bytes written. A differing count throws,
    // so a caller never takes a partly filled value for a whole one.
    UInt32 ioSize = size;
    const std::string call = "AudioUnitGetProperty(" + propertyAddress(inID, inScope, inElement) + ")";
    checkStatus(AudioUnitGetProperty(unit_, inID, inScope, inElement, outData, &ioSize), call);
    if (ioSize != size)
        throw HostError(call + " gave " + std::to_string(ioSize) + " bytes where " + std::to_string(size) +
                        " were expected");
}

void HostEngine::setProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             const void* inData, UInt32 inDataSize) {
    checkStatus(AudioUnitSetProperty(unit_, inID, inScope, inElement, inData, inDataSize),
                "AudioUnitSetProperty(" + propertyAddress(inID, inScope, inElement) + ")");
}

void HostEngine::setBlockCallback(TunerBlockCallback callback, void* context) {
    // Callback first, context second, in both directions: the render thread calls only when it sees both.
    setProperty(kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, &callback, sizeof callback);
    // The property's value is the pointer itself, so its address and the size of a pointer are
    // passed, not the data it points to.
    setProperty(kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, &context, sizeof context);
}

std::vector<AudioUnitParameterID> HostEngine::parameterList(AudioUnitScope inScope) const {
    auto info = propertyInfo(kAudioUnitProperty_ParameterList, inScope);
    if (!info || info->size == 0) return {};
    // The size is in bytes: 12 bytes make three 4-byte IDs. Should the list change size before it
    // is fetched, getProperty() throws.
    std::vector<AudioUnitParameterID> ids(info->size / sizeof(AudioUnitParameterID));
    getProperty(kAudioUnitProperty_ParameterList, inScope, 0, ids.data(),
                static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID)));
    return ids;
}

AudioUnitParameterInfo HostEngine::parameterInfo(AudioUnitScope inScope, AudioUnitParameterID inID) const {
    // This property takes the parameter ID in the element argument. A name string the record hands
    // over is the caller's to release, which parameterName() does.
    return property<AudioUnitParameterInfo>(kAudioUnitProperty_ParameterInfo, inScope, inID);
}

AudioUnitParameterValue HostEngine::parameter(AudioUnitScope inScope, AudioUnitParameterID inID) const {
    AudioUnitParameterValue value = 0;
    checkStatus(AudioUnitGetParameter(unit_, inID, inScope, 0, &value),
                "AudioUnitGetParameter(" + std::to_string(inID) + ", " + AUNames::scope(inScope) + ", 0)");
    return value;
}

void HostEngine::render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                        UInt32 frames, AudioBufferList& ioData) {
    OSStatus status = AudioUnitRender(unit_, &ioActionFlags, &timeStamp, 0, frames, &ioData);
    // The message is built only after a failure, so a successful call allocates no string on the
    // render thread.
    if (status != noErr) checkStatus(status, "AudioUnitRender(" + std::to_string(frames) + " frames)");
}
