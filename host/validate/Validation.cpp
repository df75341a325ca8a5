// SPDX-License-Identifier: MIT
// The validator's shared pieces: instances, property addresses, stream formats and parameter lists.
// [main-thread]
#include "host/validate/Validation.h"

#include "AudioToolbox/AUNames.h"
#include "AudioToolbox/AUOwnedReferences.h"
#include "CoreFoundation/CFRef.h"
#include "text/NumberText.h"

#include <cstring>

// Wraps the unit calls the checks share, passing failures to the Check with the call or property
// named in the message. An Instance owns one open unit: the constructor fills unit_, a move hands
// it on and close() empties it. The format and parameter-list helpers only borrow a unit and leave
// it open.
Instance::Instance(Check& check, AudioComponent component) {
    check.require(AudioComponentInstanceNew(component, &unit_), "AudioComponentInstanceNew");
    if (unit_ == nullptr) check.abort("AudioComponentInstanceNew answered noErr but gave no instance");
}

Instance& Instance::operator=(Instance&& other) noexcept {
    if (this != &other) {
        // The unit held so far must go first, or overwriting unit_ would leak it; its dispose
        // status is dropped.
        close();
        unit_ = other.unit_;
        other.unit_ = nullptr;
    }
    return *this;
}

OSStatus Instance::close() {
    if (unit_ == nullptr) return noErr;
    // A host uninitializes before it disposes; uninitializing a unit that is not initialized does nothing.
    AudioUnitUninitialize(unit_);
    const OSStatus status = AudioComponentInstanceDispose(unit_);
    // Cleared even when disposal fails, so the destructor's close() after an explicit one does
    // nothing.
    unit_ = nullptr;
    return status;
}

std::string where(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement) {
    return AUNames::property(inID) + " (" + AUNames::scope(inScope) + ", " + std::to_string(inElement) + ")";
}

void setStreamFormats(Check& check, AudioUnit unit, const AudioStreamBasicDescription& format) {
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        check.require(
            AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format),
            "setting " + formatText(format) + " on " + where(kAudioUnitProperty_StreamFormat, scope, 0));
}

std::string formatText(const AudioStreamBasicDescription& format) {
    // One channel has nothing to interleave, so mono reads "1 channel at 44100 Hz" whatever its
    // flag says.
    const bool interleaved =
        format.mChannelsPerFrame > 1 && (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    return std::to_string(format.mChannelsPerFrame) +
           (format.mChannelsPerFrame == 1 ? " channel" : " channels") + (interleaved ? " interleaved" : "") +
           " at " + number(format.mSampleRate) + " Hz";
}

std::vector<AudioUnitParameterID> parameterList(Check& check, AudioUnit unit, AudioUnitScope scope) {
    UInt32 size = 0;
    Boolean writable = false;
    // A refusal here means a scope without parameters, not a failed check.
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, scope, 0, &size, &writable) != noErr)
        return {};
    // Ids take 4 bytes: 10 bytes would otherwise be cut to 2 ids unnoticed.
    if (size % sizeof(AudioUnitParameterID) != 0)
        check.abort(where(kAudioUnitProperty_ParameterList, scope, 0) + " announces " + std::to_string(size) +
                    " bytes, not a whole number of parameter ids");
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (ids.empty()) return ids;
    // Goes in as the room available and comes back as the bytes given; size keeps the announced
    // figure for comparison.
    UInt32 ioSize = size;
    check.require(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, scope, 0, ids.data(), &ioSize),
                  "reading " + where(kAudioUnitProperty_ParameterList, scope, 0));
    // After a shorter answer the last ids would still be the vector's zeros and pass for real
    // ones.
    if (ioSize != size)
        check.abort("reading " + where(kAudioUnitProperty_ParameterList, scope, 0) + " gave " +
                    std::to_string(ioSize) + " bytes where " + std::to_string(size) + " were announced");
    return ids;
}

std::string number(Float64 value) {
    return quillane::text::shortestNumberText(value);
}
// Kept separate because widening first would spell out the double's digits: 0.1f would read
// 0.10000000149011612.
std::string number(Float32 value) {
    return quillane::text::shortestNumberText(value);
}
