// SPDX-License-Identifier: MIT
// The validator's checks of what a unit announces and stores: its properties in every scope, its selectors,
// its parameters (list, information, values) and its presets, and property-change notification.
// [main-thread]
#include "AudioToolbox/AUNames.h"
#include "AudioToolbox/AUOwnedReferences.h"
#include "CoreFoundation/CFRef.h"
#include "host/validate/Validation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

// Platform properties a host only writes: their documented access is write-only.
constexpr AudioUnitPropertyID kWriteOnlyProperties[] = {
    kAudioUnitProperty_MakeConnection,          kAudioUnitProperty_SetExternalBuffer,
    kAudioUnitProperty_SetRenderCallback,       kAudioUnitProperty_PresentationLatency,
    kAudioUnitProperty_AddParameterMIDIMapping, kAudioUnitProperty_RemoveParameterMIDIMapping,
    kAudioUnitProperty_AUHostIdentifier,        kAudioUnitProperty_MIDIOutputCallback,
    kAudioUnitProperty_RequestViewController,
};

// Properties whose element is a parameter (or clump) id, or whose value is a request the caller fills in
// before reading: a blind read at element 0 tells nothing. The parameter checks read the first two
// parameter by parameter.
constexpr AudioUnitPropertyID kRequestProperties[] = {
    kAudioUnitProperty_ParameterInfo,
    kAudioUnitProperty_ParameterValueStrings,
    kAudioUnitProperty_ParameterStringFromValue,
    kAudioUnitProperty_ParameterIDName,
    kAudioUnitProperty_ParameterClumpName,
    kAudioUnitProperty_ParameterValueFromString,
};

// Every platform id (0 ... 63999) and the first 1536 ids a unit may define for itself.
constexpr AudioUnitPropertyID kLastScannedProperty = 0xFFFF;
// A value larger than this is taken for a broken size rather than allocated.
constexpr UInt32 kLargestPropertySize = 1u << 20;

// A linear search, fit for the short lists here; std::begin lets it take plain arrays.
bool contains(const auto& list, AudioUnitPropertyID id) {
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

// The scopes a host may address, with the number of elements each has.
std::vector<std::pair<AudioUnitScope, UInt32>> scopesOf(AudioUnit unit) {
    // The global scope is entered with one element without asking the unit.
    std::vector<std::pair<AudioUnitScope, UInt32>> scopes{{kAudioUnitScope_Global, 1}};
    for (AudioUnitScope scope :
         {kAudioUnitScope_Input, kAudioUnitScope_Output, kAudioUnitScope_Group, kAudioUnitScope_Part}) {
        UInt32 count = 0, size = sizeof count;
        // A refused query counts as 0 elements, and the clamp then makes that 1. A count of 200
        // becomes 64, which bounds the scan in checkProperties.
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, scope, 0, &count, &size) != noErr)
            count = 0;
        // Element 0 is asked even where there is none: a scope's parameter list and element count live there.
        scopes.emplace_back(scope, std::clamp<UInt32>(count, 1, 64));
    }
    return scopes;
}

// Reads one announced property at its announced size and sets writable ones back. Answers whether it was
// set back.
bool readAnnounced(Check& check, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                   AudioUnitElement element, UInt32 size, bool writable) {
    const std::string at = where(id, scope, element);
    if (contains(kWriteOnlyProperties, id)) {
        // No read is tried on these. Answering false keeps them out of the count of properties set
        // back.
        check.expect(writable, at + " is write-only but announced as not writable");
        return false;
    }
    if (size == 0) return false; // an empty list: nothing to read
    // The size is the unit's own claim, so it is bounded before the buffer is allocated: 1048576
    // bytes still pass, 1048577 are a fault.
    if (size > kLargestPropertySize) {
        check.fail(at + " announces " + std::to_string(size) + " bytes");
        return false;
    }
    std::vector<std::byte> value(size);
    // Goes in as the room in the buffer and comes back as the number of bytes the unit wrote.
    UInt32 ioSize = size;
    OSStatus status = AudioUnitGetProperty(unit, id, scope, element, value.data(), &ioSize);
    if (status != noErr) {
        check.fail(at + " is announced with " + std::to_string(size) + " bytes, but " +
                   answered("reading it", status));
        return false;
    }
    // The reference offsets below are worked out from the announced size, so only a value of
    // exactly that size goes further.
    if (ioSize != size) {
        check.fail("reading " + at + " gave " + std::to_string(ioSize) + " bytes where " +
                   std::to_string(size) + " were announced");
        return false;
    }
    // The byte offsets at which this property's value holds object references. For a plain value
    // the list is empty, which also decides below whether the bytes can be compared.
    const std::vector<std::size_t> references = AUOwnedReferences::offsets(id, size);
    for (std::size_t offset : references) {
        void* reference = nullptr;
        // Copied out rather than read through a cast pointer, since the buffer holds plain bytes.
        std::memcpy(&reference, value.data() + offset, sizeof reference);
        check.expect(reference != nullptr,
                     "reading " + at + " gave a null reference at byte " + std::to_string(offset));
    }
    bool setBack = false;
    if (writable) {
        // Writes the very bytes just read, so a unit that accepts them should end up in the state
        // it was in. The references in the value must still be held here, which is why the release
        // waits until the end.
        status = AudioUnitSetProperty(unit, id, scope, element, value.data(), size);
        setBack = check.expectNoErr(status, at + " is writable, but setting back the value read");
        // A plain value must read back as it was set; values holding references are new objects each time.
        if (setBack && references.empty()) {
            // A second buffer, so that the first value stays intact for the comparison. It needs
            // no release, because this branch is taken only for values without references.
            std::vector<std::byte> again(size);
            ioSize = size;
            status = AudioUnitGetProperty(unit, id, scope, element, again.data(), &ioSize);
            if (check.expectNoErr(status, "reading " + at + " again"))
                check.expect(again == value, at + " reads back other bytes than were set");
        }
    }
    // The references read belong to the caller. They are let go once, after the set that may have
    // used them.
    AUOwnedReferences::release(id, value.data(), size);
    return setBack;
}

// Answers nothing for a missing key, a value that is no number, or one that does not fit. An empty
// optional equals no number, so a comparison such as "== 0" in checkPresets fails on a missing key
// instead of taking it for zero.
std::optional<SInt64> dictionaryNumber(CFDictionaryRef dict, const char* key) {
    // The value is borrowed from the dictionary and must not be released here.
    CFTypeRef value = CFDictionaryGetValue(dict, makeCFString(key).get());
    SInt64 n = 0;
    if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &n))
        return std::nullopt;
    return n;
}

// Answers 0 for a missing key, which is not the type id of a data or string object, so one
// comparison in checkPresets covers both "absent" and "of the wrong type".
CFTypeID dictionaryValueType(CFDictionaryRef dict, const char* key) {
    CFTypeRef value = CFDictionaryGetValue(dict, makeCFString(key).get());
    return value ? CFGetTypeID(value) : 0;
}

// A parameter that checkPresets may change, with its range. Use the numbers in info but not its
// name string, which writableGlobals has let go of.
struct WritableParameter {
    AudioUnitParameterID id;
    AudioUnitParameterInfo info;
};

// Collects the writable global parameters in the order the unit lists them. checkPresets keeps its
// value vectors in this same order and matches them by index.
std::vector<WritableParameter> writableGlobals(Check& check, AudioUnit unit) {
    std::vector<WritableParameter> params;
    for (AudioUnitParameterID id : parameterList(check, unit, kAudioUnitScope_Global)) {
        // The parameter id goes in the place of the element: this property is addressed by
        // parameter.
        auto info = readProperty<AudioUnitParameterInfo>(check, unit, kAudioUnitProperty_ParameterInfo,
                                                         kAudioUnitScope_Global, id);
        parameterName(info); // releases a name handed over
        if (info.flags & kAudioUnitParameterFlag_IsWritable) params.push_back({id, info});
    }
    return params;
}

// Reads element 0. A refused read aborts the running check, so callers can use the result without
// testing it.
Float32 parameterValue(Check& check, AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope) {
    Float32 value = 0;
    check.require(AudioUnitGetParameter(unit, id, scope, 0, &value),
                  "AudioUnitGetParameter(" + std::to_string(id) + ", " + AUNames::scope(scope) + ")");
    return value;
}

// Sets element 0 at buffer offset 0. As with parameterValue, a refusal aborts the running check,
// and the message carries the value that was refused.
void setParameterValue(Check& check, AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                       Float32 value) {
    check.require(AudioUnitSetParameter(unit, id, scope, 0, value, 0),
                  "AudioUnitSetParameter(" + std::to_string(id) + ", " + AUNames::scope(scope) + ", " +
                      number(value) + ")");
}

// Compares the stored pattern, not the number. 0.0 and -0.0 are equal under == but differ here
// (0x00000000 and 0x80000000), while a NaN, which never equals itself under ==, matches when its
// bits do.
bool sameBits(Float32 a, Float32 b) {
    return std::bit_cast<UInt32>(a) == std::bit_cast<UInt32>(b);
}

} // namespace

// Asks the unit about the ids 0 to 65535 in each element of each scope, then reads what is
// announced through readAnnounced. It makes no assumption about whether the unit is initialized:
// validateRoute runs it once in either state, as the announced set may differ.
void checkProperties(Check& check, AudioUnit unit) {
    std::map<AudioUnitScope, int> announced;
    int setBack = 0;
    for (auto [scope, elements] : scopesOf(unit)) {
        for (AudioUnitElement element = 0; element < elements; ++element) {
            // With a single element in each of the five scopes this makes 5 * 65536 = 327680
            // queries, so work added to the loop body is multiplied accordingly.
            for (AudioUnitPropertyID id = 0; id <= kLastScannedProperty; ++id) {
                if (contains(kRequestProperties, id)) continue;
                UInt32 size = 0;
                Boolean writable = false;
                // A refusal here is the normal case and means "not announced"; it is no fault by
                // itself.
                if (AudioUnitGetPropertyInfo(unit, id, scope, element, &size, &writable) != noErr) {
                    // What is not announced must not be readable either (checked where hosts look).
                    if (element == 0 && (id < 100 || (id >= 64000 && id < 64100))) {
                        // Nothing was announced, so there is no size to go by; the read is offered
                        // a fixed 4096 bytes.
                        std::vector<std::byte> room(4096);
                        UInt32 ioSize = UInt32(room.size());
                        check.expect(
                            AudioUnitGetProperty(unit, id, scope, element, room.data(), &ioSize) != noErr,
                            where(id, scope, element) + " is not announced, yet reading it succeeds");
                    }
                    continue;
                }
                // Counted before the value is read, and summed over the scope's elements: a
                // property announced on two input elements adds 2 to the input scope.
                ++announced[scope];
                if (readAnnounced(check, unit, id, scope, element, size, writable != 0)) ++setBack;
            }
        }
    }
    // The map is ordered by scope number, so the note lists the scopes in the same order on every
    // run. A scope that announced nothing has no entry.
    std::string note;
    for (auto [scope, count] : announced)
        note += (note.empty() ? "" : ", ") + AUNames::scope(scope) + " " + std::to_string(count);
    check.setNote("announced: " + note + "; " + std::to_string(setBack) + " writable ones set back");
}

void checkSelectors(Check& check, AudioUnit unit) {
    // What a host calls on an effect.
    constexpr SInt16 kRequired[] = {
        kAudioUnitInitializeSelect,
        kAudioUnitUninitializeSelect,
        kAudioUnitGetPropertyInfoSelect,
        kAudioUnitGetPropertySelect,
        kAudioUnitSetPropertySelect,
        kAudioUnitGetParameterSelect,
        kAudioUnitSetParameterSelect,
        kAudioUnitResetSelect,
        kAudioUnitAddPropertyListenerSelect,
        kAudioUnitRemovePropertyListenerWithUserDataSelect,
        kAudioUnitRenderSelect,
        kAudioUnitAddRenderNotifySelect,
        kAudioUnitRemoveRenderNotifySelect,
        kAudioUnitScheduleParametersSelect,
    };
    // Only asks whether the selector is supported; none of these functions is called here. A
    // missing one is a fault but not an abort, so one run names several gaps.
    for (SInt16 selector : kRequired)
        check.expect(AudioComponentInstanceCanDo(unit, selector),
                     AUNames::selector(selector) + " is not implemented");
}

// Compares the list with what the unit answers for an id outside it, in three scopes. It changes
// no values, so the instance is still as new for checkParameterInfo, which relies on that.
void checkParameterList(Check& check, AudioUnit unit) {
    std::string note;
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const std::vector<AudioUnitParameterID> ids = parameterList(check, unit, scope);
        // Serves twice: a smaller size than the list reveals a repeated id (3, 5, 5 gives 2
        // against 3), and its last entry is the highest id.
        const std::set<AudioUnitParameterID> distinct(ids.begin(), ids.end());
        check.expect(distinct.size() == ids.size(), AUNames::scope(scope) + " lists a parameter id twice");
        std::string list;
        for (AudioUnitParameterID id : ids)
            list += " " + std::to_string(id);
        note += (note.empty() ? "" : "; ") + AUNames::scope(scope) + (ids.empty() ? " none" : list);

        // An id next to the listed ones is no parameter: neither its information nor its value exists.
        const AudioUnitParameterID unlisted = ids.empty() ? 0 : *distinct.rbegin() + 1;
        // Only the status of the call matters; the record is there to give the unit a full-sized
        // place to write.
        AudioUnitParameterInfo info{};
        UInt32 size = sizeof info;
        check.expect(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, unlisted, &info,
                                          &size) != noErr,
                     "information for the unlisted parameter " + std::to_string(unlisted) + " in " +
                         AUNames::scope(scope) + " is given");
        Float32 value = 0;
        check.expect(AudioUnitGetParameter(unit, unlisted, scope, 0, &value) != noErr,
                     "the unlisted parameter " + std::to_string(unlisted) + " in " + AUNames::scope(scope) +
                         " has a value");
    }
    check.setNote(note);
}

// Checks one parameter's record, then the value the unit holds for it. It must run before anything
// sets parameters on this instance, because it expects the current value to be the default;
// validateRoute therefore runs it ahead of checkParameterValues.
void checkParameterInfo(Check& check, AudioUnit unit, AudioUnitScope scope, AudioUnitParameterID id) {
    // Size and access are asked for before the record is read. A refusal ends the check, as the
    // rest depends on the record.
    UInt32 size = 0;
    Boolean writable = false;
    check.require(
        AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterInfo, scope, id, &size, &writable),
        "asking about " + where(kAudioUnitProperty_ParameterInfo, scope, id));
    check.expect(size == sizeof(AudioUnitParameterInfo), "the information record is announced with " +
                                                             std::to_string(size) + " bytes, not " +
                                                             std::to_string(sizeof(AudioUnitParameterInfo)));
    check.expect(!writable, "the information record is announced as writable");
    // The record may bring a name string that the caller has to release; parameterName does so
    // below.
    auto info =
        readProperty<AudioUnitParameterInfo>(check, unit, kAudioUnitProperty_ParameterInfo, scope, id);

    // The name: a string object when the flag says so, and the C string field terminated and agreeing.
    const bool nameTerminated = std::memchr(info.name, '\0', sizeof info.name) != nullptr;
    // Decided before a std::string is built from the field, which would otherwise run on past its
    // end looking for the terminator.
    check.expect(nameTerminated, "the name field is not terminated within its " +
                                     std::to_string(sizeof info.name) + " bytes");
    // Left empty when unterminated, so the comparison with the name string is skipped and one
    // defect is not reported twice.
    const std::string field = nameTerminated ? std::string(info.name) : std::string();
    if (info.flags & kAudioUnitParameterFlag_HasCFNameString) {
        const bool isString =
            info.cfNameString != nullptr && CFGetTypeID(info.cfNameString) == CFStringGetTypeID();
        // The flag promises an object, so both a null pointer and an object of another type are
        // faults.
        check.expect(isString, "HasCFNameString is set but the record carries no name string");
        // Cleared so that parameterName does not treat something else as a string.
        if (!isString) info.cfNameString = nullptr;
    }
    // From here on work with this copy, not with info.cfNameString, whose reference parameterName
    // has released.
    const std::string name = parameterName(info);
    check.expect(!name.empty(), "the parameter has no name");
    // The field only has to be the beginning of the name string, because its room is limited and a
    // long name is cut: "Gain" agrees with "Gain Left", "Gian" does not.
    if (!field.empty() && (info.flags & kAudioUnitParameterFlag_HasCFNameString))
        check.expect(name.compare(0, field.size(), field) == 0,
                     "the name field \"" + field + "\" differs from the name string \"" + name + "\"");

    // The unit number is unsigned, so an upper bound is enough.
    check.expect(info.unit <= kAudioUnitParameterUnit_MIDI2Controller,
                 "the unit " + std::to_string(info.unit) + " is unknown");
    // Only the custom unit needs text of its own. The null test must come first, since CFGetTypeID
    // needs an object.
    if (info.unit == kAudioUnitParameterUnit_CustomUnit)
        check.expect(info.unitName != nullptr && CFGetTypeID(info.unitName) == CFStringGetTypeID(),
                     "a custom unit without a unit name");

    // The range and the default.
    const std::string range =
        number(info.minValue) + " to " + number(info.maxValue) + ", default " + number(info.defaultValue);
    // The later comparisons go on even when this fails. A NaN makes them false as well, so a
    // single NaN default gives two faults: not finite, and outside the range.
    const bool finite =
        std::isfinite(info.minValue) && std::isfinite(info.maxValue) && std::isfinite(info.defaultValue);
    check.expect(finite, "the range or default is not finite: " + range);
    // Minimum and maximum may coincide when the parameter is not writable, since nothing can be
    // set there anyway.
    check.expect(info.minValue < info.maxValue || !(info.flags & kAudioUnitParameterFlag_IsWritable),
                 "a writable parameter with the empty range " + range);
    // Both ends belong to the range, so a default equal to the minimum or the maximum passes.
    check.expect(info.minValue <= info.defaultValue && info.defaultValue <= info.maxValue,
                 "the default lies outside the range: " + range);
    // Steps and switches count in whole numbers: 0 to 3 with default 1 passes, a default of 1.5
    // does not, as it truncates to 1.
    if (info.unit == kAudioUnitParameterUnit_Indexed || info.unit == kAudioUnitParameterUnit_Boolean)
        check.expect(std::trunc(info.minValue) == info.minValue &&
                         std::trunc(info.maxValue) == info.maxValue &&
                         std::trunc(info.defaultValue) == info.defaultValue,
                     AUNames::parameterUnit(info.unit) + " with a fractional range or default: " + range);
    check.expect((info.flags & kAudioUnitParameterFlag_IsReadable) != 0, "the parameter is not readable");

    // A new instance holds the default.
    if (info.flags & kAudioUnitParameterFlag_IsReadable) {
        Float32 value = 0;
        // Compared bit for bit, so the unit must hold the same Float32 it announces; a default
        // recomputed with a slightly different rounding is a fault.
        if (check.expectNoErr(AudioUnitGetParameter(unit, id, scope, 0, &value), "AudioUnitGetParameter"))
            check.expect(sameBits(value, info.defaultValue), "a new instance holds " + number(value) +
                                                                 ", not the default " +
                                                                 number(info.defaultValue));
    }

    // Value names, when announced: one per value of an indexed parameter.
    UInt32 stringsSize = 0;
    // Value strings are optional, so a refusal here is no fault. Once they are announced, though,
    // reading them must work.
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterValueStrings, scope, id, &stringsSize,
                                 nullptr) == noErr) {
        // Holds the array the unit hands over and releases it at the end of this block.
        CFRef<CFArrayRef> strings;
        UInt32 ioSize = sizeof(CFArrayRef);
        if (check.expectNoErr(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, scope, id,
                                                   strings.out(), &ioSize),
                              "reading the announced value strings")) {
            // The type is settled before CFArrayGetCount, which may only be called on an array.
            if (!strings || CFGetTypeID(strings.get()) != CFArrayGetTypeID()) {
                check.fail("the value strings are no array");
            } else if (info.unit == kAudioUnitParameterUnit_Indexed) {
                const CFIndex count = CFArrayGetCount(strings.get());
                // Both ends count, hence the 1 added: an indexed range of 0 to 3 needs 3 - 0 + 1 =
                // 4 strings. Strings for other units are accepted in whatever number they come.
                check.expect(count == CFIndex(info.maxValue - info.minValue) + 1,
                             std::to_string(count) + " value strings for " + range);
            }
        }
    }
    // The report shows this only if the check passes.
    check.setNote("\"" + name + "\", " + AUNames::parameterUnit(info.unit) + ", " + range + ", flags " +
                  AUNames::parameterFlags(info.flags));
}

// Writes eight values to each writable parameter and reads each one back before the next is
// written. A refused call aborts the whole check through setParameterValue or parameterValue,
// while a wrong value read back is recorded and the loop goes on.
void checkParameterValues(Check& check, AudioUnit unit) {
    int stored = 0;
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const std::vector<AudioUnitParameterID> ids = parameterList(check, unit, scope);
        for (AudioUnitParameterID id : ids) {
            auto info = readProperty<AudioUnitParameterInfo>(check, unit, kAudioUnitProperty_ParameterInfo,
                                                             scope, id);
            const std::string name = parameterName(info);
            // The name is taken before this test so that its reference is released for parameters
            // that are skipped too.
            if (!(info.flags & kAudioUnitParameterFlag_IsWritable)) continue;
            // For a range of 0 to 1 the values below are 0, 1, the default, 1/3, 0.5, 2, -1 and 9,
            // the last one being 1 + 1 + 7. The third of the span and the added half catch units
            // that round to steps.
            const Float32 lo = info.minValue, hi = info.maxValue, span = hi - lo;
            // The ends, the default, a point between, and values outside: a unit stores what it is given,
            // unclamped and unrounded.
            const Float32 values[] = {lo,     hi,     info.defaultValue, lo + span / 3, lo + 0.5f,
                                      hi + 1, lo - 1, hi + span + 7};
            for (Float32 value : values) {
                setParameterValue(check, unit, id, scope, value);
                const Float32 back = parameterValue(check, unit, id, scope);
                // No tolerance is given: the value goes in and comes back as a Float32, so plain
                // storage returns the same bits.
                check.expect(sameBits(back, value), "parameter " + std::to_string(id) + " \"" + name +
                                                        "\" set to " + number(value) + " reads back " +
                                                        number(back));
                ++stored;
            }
            // The last value written lies beyond the maximum. The default is put back so that
            // later checks on this shared instance do not run with it.
            setParameterValue(check, unit, id, scope, info.defaultValue);
        }
        // The list is not necessarily sorted, so the highest id is searched for: 7, 2, 4 gives 8.
        const AudioUnitParameterID unlisted = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end()) + 1;
        // The value itself is ordinary, so that the id is the only thing there is to refuse.
        check.expect(AudioUnitSetParameter(unit, unlisted, scope, 0, 1.0f, 0) != noErr,
                     "setting the unlisted parameter " + std::to_string(unlisted) + " in " +
                         AUNames::scope(scope) + " succeeds");
    }
    check.setNote(std::to_string(stored) + " values stored and read back, out-of-range ones included");
}

// Four steps that build on each other: step 2 needs the preset and the values saved in step 1,
// step 3 reuses the changed values of step 2, and step 4 expects the unit to be still as step 3
// left it.
void checkPresets(Check& check, const UnitUnderTest& subject) {
    // An instance of its own, so that the shared one in validateRoute keeps its parameter values.
    Instance unit(check, subject.component);
    // Read once from this instance and used for the new one in step 3 as well, since both are of
    // the same component.
    const std::vector<WritableParameter> params = writableGlobals(check, unit.get());
    // Gives the values in the order of params, so that two results can be compared as whole
    // vectors.
    auto values = [&](AudioUnit u) {
        std::vector<Float32> v;
        for (const WritableParameter& p : params)
            v.push_back(parameterValue(check, u, p.id, kAudioUnitScope_Global));
        return v;
    };
    // Expects a vector made by values() or of the same length and order, because the ids are taken
    // from params by index.
    auto describe = [&](const std::vector<Float32>& v) {
        std::string text;
        for (std::size_t i = 0; i < v.size(); ++i)
            text += (i ? ", " : "") + std::to_string(params[i].id) + " = " + number(v[i]);
        return text;
    };
    // The read hands over a reference to the caller, and the CFRef takes charge of it.
    auto readPreset = [&](AudioUnit u) {
        return CFRef<CFPropertyListRef>(
            readProperty<CFPropertyListRef>(check, u, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global));
    };
    // The property's value is the reference itself, so the address of the pointer is passed with
    // the size of a pointer. The status goes back untested, because steps 2 and 3 require success
    // and step 4 a refusal.
    auto restore = [&](AudioUnit u, CFTypeRef preset) {
        return AudioUnitSetProperty(u, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &preset,
                                    sizeof preset);
    };

    // 1. What a saved preset holds.
    const std::vector<Float32> original = values(unit.get());
    const CFRef<CFPropertyListRef> saved = readPreset(unit.get());
    // Aborts rather than records, as the cast and the lookups below are valid only on a
    // dictionary.
    if (!saved || CFGetTypeID(saved.get()) != CFDictionaryGetTypeID())
        check.abort("the preset is no dictionary");
    // Borrowed from saved, which must stay alive as long as dict is used, down to the copy in step
    // 4.
    auto dict = static_cast<CFDictionaryRef>(saved.get());
    check.expect(dictionaryNumber(dict, kAUPresetVersionKey) == 0, "the preset's \"version\" is not 0");
    const std::pair<const char*, OSType> codes[] = {
        {kAUPresetTypeKey, subject.description.componentType},
        {kAUPresetSubtypeKey, subject.description.componentSubType},
        {kAUPresetManufacturerKey, subject.description.componentManufacturer}};
    // The codes are compared as signed 32-bit numbers. Without the inner cast a code with its top
    // bit set, say 0x80000000, would be expected as 2147483648, whereas the signed number reads as
    // -2147483648.
    for (auto [key, code] : codes)
        check.expect(dictionaryNumber(dict, key) == SInt64(SInt32(code)),
                     std::string("the preset's \"") + key + "\" is not the component's");
    // Only presence and type are tested. Whether the data carries the parameters is shown by steps
    // 2 and 3.
    check.expect(dictionaryValueType(dict, kAUPresetDataKey) == CFDataGetTypeID(),
                 "the preset has no \"data\"");
    check.expect(dictionaryValueType(dict, kAUPresetNameKey) == CFStringGetTypeID(),
                 "the preset has no \"name\"");

    // 2. Changed parameters come back when the preset is restored.
    std::vector<Float32> changed;
    // Picks a value that differs from the current one when the range is not empty: with a range of
    // 0 to 1, an original 0.25 becomes 1 and an original 1 becomes 0. If some value stayed the
    // same, a restore that did nothing for it would go unnoticed.
    for (std::size_t i = 0; i < params.size(); ++i)
        changed.push_back(original[i] == params[i].info.maxValue ? params[i].info.minValue
                                                                 : params[i].info.maxValue);
    for (std::size_t i = 0; i < params.size(); ++i)
        setParameterValue(check, unit.get(), params[i].id, kAudioUnitScope_Global, changed[i]);
    // A refusal ends the check, since the comparison below would only repeat it.
    check.require(restore(unit.get(), saved.get()), "restoring the saved preset");
    std::vector<Float32> now = values(unit.get());
    // Compared as numbers, so 0.0 and -0.0 count as equal here, unlike in checkParameterValues.
    check.expect(now == original, "after restoring the preset the parameters are " + describe(now) +
                                      ", not " + describe(original));

    // 3. A preset of changed values, restored into a new instance, gives those values.
    for (std::size_t i = 0; i < params.size(); ++i)
        setParameterValue(check, unit.get(), params[i].id, kAudioUnitScope_Global, changed[i]);
    // The restore in step 2 undid the changes, so they were set again just above; otherwise this
    // preset would hold the original values.
    const CFRef<CFPropertyListRef> changedPreset = readPreset(unit.get());
    {
        // A new instance has seen none of the changed values, so they can only come from the
        // preset. The block closes it before step 4.
        Instance fresh(check, subject.component);
        check.require(restore(fresh.get(), changedPreset.get()), "restoring a preset into a new instance");
        now = values(fresh.get());
        check.expect(now == changed, "a new instance restored from a preset holds " + describe(now) +
                                         ", not " + describe(changed));
    }

    // 4. Presets of another unit, and what is no preset at all, are refused and change nothing.
    const CFRef<CFMutableDictionaryRef> foreign(CFDictionaryCreateMutableCopy(nullptr, 0, dict));
    // Flips the lowest bit of each of the four characters, so the result always differs from the
    // component's own: 'abcd' (0x61626364) becomes '`cbe' (0x60636265).
    const SInt32 otherSubtype = SInt32(subject.description.componentSubType ^ 0x01010101u);
    const CFRef<CFNumberRef> otherNumber(CFNumberCreate(nullptr, kCFNumberSInt32Type, &otherSubtype));
    // Replaces the entry copied from the saved preset. The dictionary keeps its own reference to
    // the number.
    CFDictionarySetValue(foreign.get(), CFSTR(kAUPresetSubtypeKey), otherNumber.get());
    check.expect(restore(unit.get(), foreign.get()) != noErr, "a preset of another subtype is taken");
    check.expect(restore(unit.get(), CFSTR("no preset")) != noErr, "a string is taken as a preset");
    now = values(unit.get());
    // The comparison is with the changed values, because this unit has held them since step 3.
    check.expect(now == changed, "a refused preset changed the parameters to " + describe(now));
    check.setNote(std::to_string(params.size()) +
                  " parameters round-tripped; foreign and malformed presets refused");
}

namespace {

// What the listener saw: how often it was called, and the arguments of the latest call only.
struct Heard {
    int calls = 0;
    AudioUnit unit = nullptr;
    AudioUnitPropertyID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
};

// The listener that checkPropertyListeners registers. The user data must point to a Heard that
// lives as long as the registration.
void heard(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
           AudioUnitElement element) {
    auto& h = *static_cast<Heard*>(refCon);
    // The new record is built before it is assigned, so h.calls on the right is still the old
    // count.
    h = {h.calls + 1, unit, id, scope, element};
}

} // namespace

void checkPropertyListeners(Check& check, AudioUnit unit) {
    // Lives on this stack frame and is known to the unit by address, so the listener has to be
    // removed before the function returns.
    Heard h;
    const AudioUnitPropertyID id = kAudioUnitProperty_BypassEffect;
    check.require(AudioUnitAddPropertyListener(unit, id, heard, &h), "AudioUnitAddPropertyListener");
    // On, then off: two real changes if bypass starts off, as a unit may stay silent when the
    // value is already the one set. It ends off again.
    for (UInt32 value : {1u, 0u})
        writeProperty(check, unit, id, kAudioUnitScope_Global, 0, value);
    check.expect(h.calls == 2, "two changes of " + AUNames::property(id) + " gave " +
                                   std::to_string(h.calls) + " notifications");
    // Looks at the second notification, which has overwritten the first. If none came, unit is
    // still null and this fails too.
    check.expect(h.unit == unit && h.id == id && h.scope == kAudioUnitScope_Global && h.element == 0,
                 "the notification names " + where(h.id, h.scope, h.element) +
                     " of another unit or property");
    // Takes the same function and user data as the registration, since together they identify the
    // listener to remove.
    check.require(AudioUnitRemovePropertyListenerWithUserData(unit, id, heard, &h),
                  "AudioUnitRemovePropertyListenerWithUserData");
    for (UInt32 value : {1u, 0u})
        writeProperty(check, unit, id, kAudioUnitScope_Global, 0, value);
    // The count was not reset, so it must still be 2 after the same two writes; a listener still
    // in place would bring it to 4.
    check.expect(h.calls == 2, "a removed listener was still called");
}
