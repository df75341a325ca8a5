// SPDX-License-Identifier: MIT
// Fuzz target: the tuner unit as a host sees it, through the AudioToolbox client calls on an instance opened
// by its factory or by its older component entry: property information, get, set and removal with arbitrary
// ids, scopes, elements and sizes, parameters, listeners, life cycle and rendering. libFuzzer's thread.
// Values that carry pointers are given valid pointers (the objects a host would pass); everything else is
// the input's bytes. Nothing may crash, read or write past a buffer, or leak.
#include "FuzzAudio.h"
#include "FuzzSupport.h"

#include "AUSDK/AUScopeElement.h"
#include "AudioToolbox/AUOwnedReferences.h"
#include "AudioToolbox/AudioToolbox.h"
#include "CoreFoundation/CFRef.h"
#include "unit/TunerUnitEntry.h"
#include "unit/TunerUnitProperties.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Turns one input into a sequence of host calls on a live unit. LLVMFuzzerInitialize registers the
// unit under two components, kept here; each input opens one of them, a Session drives it through
// at most 48 steps, and it is then disposed of. The choices come from a single FuzzedDataProvider,
// so the order and width of the draws decide what an input means, and changing either alters what
// saved inputs do. Session holds the objects, buffers and callback contexts whose addresses it
// gives the unit, along with the listener counts that set() checks. It has to end before the unit
// is disposed of, because its destructor still calls into the unit.
AudioComponent factoryRoute = nullptr, entryRoute = nullptr;

// Half of the draws in pickProperty() come from this table: with its 70 entries a listed id turns
// up about once in 140 draws, where a uniform 32-bit draw would practically never hit it. Adding
// an entry changes which id a given input picks.
constexpr AudioUnitPropertyID kInteresting[] = {0,
                                                1,
                                                2,
                                                3,
                                                4,
                                                5,
                                                6,
                                                7,
                                                8,
                                                9,
                                                10,
                                                11,
                                                12,
                                                13,
                                                14,
                                                15,
                                                16,
                                                17,
                                                18,
                                                19,
                                                20,
                                                21,
                                                22,
                                                23,
                                                24,
                                                25,
                                                26,
                                                27,
                                                28,
                                                29,
                                                30,
                                                31,
                                                32,
                                                33,
                                                34,
                                                35,
                                                36,
                                                37,
                                                38,
                                                39,
                                                40,
                                                41,
                                                42,
                                                43,
                                                44,
                                                45,
                                                46,
                                                47,
                                                48,
                                                49,
                                                50,
                                                51,
                                                52,
                                                53,
                                                54,
                                                55,
                                                56,
                                                57,
                                                58,
                                                1000,
                                                2000,
                                                2003,
                                                3020,
                                                4000,
                                                0x6C727374 /* 'lrst' */,
                                                63999,
                                                kTunerProperty_BlockCallback,
                                                kTunerProperty_BlockCallbackContext,
                                                64002,
                                                0xFFFFFFFF};

// Logs notifications in the order they arrive. Session passes the address of its one Listener as
// the user data of every registration, so repeated registrations for an id show up as repeated
// entries.
struct Listener {
    std::vector<AudioUnitPropertyID> heard;
    // Static, so that it can be handed over as a plain C callback; the object comes back through
    // refCon. Scope and element are dropped, which is why set() counts by property id alone.
    static void proc(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
        static_cast<Listener*>(refCon)->heard.push_back(id);
    }
};

// A non-null callback with no effect, so the unit can be given a block callback together with any
// context, including null: neither the context nor the samples are touched.
void ignoreBlock(void*, const Float32*, UInt32) {}

// Plays the host for one input. Pointers given to the unit must outlast the call that passes them,
// so what they point to lives in members and not in locals of the method that builds the value.
class Session {
  public:
    // The seed is drawn before any step, so it is fixed for the whole session. A provider that has
    // run dry yields the lowest value of the range asked for, here 0.
    Session(FuzzedDataProvider& in, AudioUnit unit) : in_(in), unit_(unit) {
        input_.seed = in.ConsumeIntegral<UInt64>();
    }
    // An id can be in the map with a count of 0, after a removal in listen() or a lookup in set(),
    // and is skipped. One call per id is enough however high the count, by the same rule that lets
    // listen() reset the count to 0.
    ~Session() {
        // The listener goes with the session; the unit outlives it a little.
        for (const auto& [id, count] : registrations_)
            if (count)
                (void)AudioUnitRemovePropertyListenerWithUserData(unit_, id, &Listener::proc, &listener_);
        // Gives back the one reference that keep() recorded for each created object. Containers
        // hold references of their own to their contents, so the order of release does not matter.
        for (CFTypeRef object : owned_)
            CFRelease(object);
    }

    // One draw picks the action. Get and set own two of the thirteen values each and the others
    // one, so they come up twice as often. Steps may follow in any order, for example a render
    // before any initialization.
    void step() {
        switch (in_.ConsumeIntegralInRange(0, 12)) {
        case 0:
            info();
            break;
        case 1:
        case 2:
            get();
            break;
        case 3:
        case 4:
            set();
            break;
        case 5:
            remove();
            break;
        case 6:
            parameter();
            break;
        case 7:
            listen();
            break;
        case 8:
            (void)AudioUnitInitialize(unit_);
            break;
        case 9:
            // Must succeed in whatever state the earlier steps left, including twice in a row or
            // on a unit that was not initialized. Initialize and reset have their results ignored,
            // since the settings drawn before may be refused.
            FUZZ_CHECK(AudioUnitUninitialize(unit_) == noErr, "uninitialize failed");
            break;
        case 10:
            (void)AudioUnitReset(unit_, pickScope(), pickElement());
            break;
        case 11:
            render();
            break;
        default:
            presetRoundTrip();
            break;
        }
    }

  private:
    AudioUnitPropertyID pickProperty() {
        return in_.ConsumeBool()
                   ? kInteresting[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kInteresting) - 1)]
                   : in_.ConsumeIntegral<AudioUnitPropertyID>();
    }
    // Half of the draws stay small, so that calls often get past the scope check and reach the
    // property code; the other half use the full 32 bits to exercise the refusals. pickElement()
    // works the same way.
    AudioUnitScope pickScope() {
        return in_.ConsumeBool() ? in_.ConsumeIntegralInRange<AudioUnitScope>(0, 8)
                                 : in_.ConsumeIntegral<AudioUnitScope>();
    }
    AudioUnitElement pickElement() {
        return in_.ConsumeBool() ? in_.ConsumeIntegralInRange<AudioUnitElement>(0, 4)
                                 : in_.ConsumeIntegral<AudioUnitElement>();
    }
    // Objects handed to the unit stay alive until the session ends; the unit retains what it keeps.
    CFTypeRef keep(CFTypeRef object) {
        // Takes over the creation reference and returns the pointer as borrowed: callers must not
        // release it. Null is left out because CFRelease does not accept it.
        if (object) owned_.push_back(object);
        return object;
    }
    CFStringRef string() {
        // Takes at most 32 bytes, and ends sooner at a backslash followed by anything but another
        // backslash, so the input can set the length. ISO Latin-1 gives a character to each byte
        // value, so no bytes are refused as malformed, as they could be with UTF-8.
        const std::string text = in_.ConsumeRandomLengthString(32);
        return static_cast<CFStringRef>(
            keep(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                         CFIndex(text.size()), kCFStringEncodingISOLatin1, false)));
    }
    CFNumberRef number() {
        // Both values are drawn before the choice between them, so either kind of number uses up
        // the same amount of input. The floating-point draw spans the finite range and gives no
        // NaN or infinity.
        const SInt64 v = in_.ConsumeIntegral<SInt64>();
        const Float64 f = in_.ConsumeFloatingPoint<Float64>();
        return static_cast<CFNumberRef>(keep(in_.ConsumeBool()
                                                 ? CFNumberCreate(nullptr, kCFNumberSInt64Type, &v)
                                                 : CFNumberCreate(nullptr, kCFNumberFloat64Type, &f)));
    }
    // Any CF object a host might pass where a string or a property list is expected.
    CFTypeRef object(int depth = 0) {
        // The depth limit ends the recursion: arrays and dictionaries are possible at depths 0 and
        // 1 only, and from depth 2 the range stops at 3, which leaves null, string, number and
        // data. An array in an array can thus hold only such leaves.
        switch (in_.ConsumeIntegralInRange(0, depth < 2 ? 6 : 3)) {
        case 0:
            return nullptr;
        case 1:
            return string();
        case 2:
            return number();
        case 3: {
            const std::string bytes = in_.ConsumeRandomLengthString(64);
            return keep(
                CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size())));
        }
        case 4:
            // The booleans are shared constants and not created here, so they bypass keep();
            // releasing them at the end of the session would be unbalanced.
            return in_.ConsumeBool() ? kCFBooleanTrue : kCFBooleanFalse;
        case 5: {
            // The type callbacks make the array retain its elements, in addition to the reference
            // held in owned_. A null from object() is skipped, so the array may end up shorter
            // than the number drawn.
            CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            for (int n = in_.ConsumeIntegralInRange(0, 3); n > 0; --n)
                if (CFTypeRef o = object(depth + 1)) CFArrayAppendValue(a, o);
            return keep(a);
        }
        default:
            return classInfo(depth + 1);
        }
    }
    // A class-info dictionary: mostly the keys a preset has, with values that pass the unit's checks or not.
    CFDictionaryRef classInfo(int depth = 0) {
        // The first four keys must keep their places: the plausible fields below refer to them by
        // index.
        static const char* const kKeys[] = {
            kAUPresetVersionKey,     kAUPresetTypeKey, kAUPresetSubtypeKey,       kAUPresetManufacturerKey,
            kAUPresetDataKey,        kAUPresetNameKey, kAUPresetRenderQualityKey, kAUPresetCPULoadKey,
            kAUPresetElementNameKey, kAUPresetPartKey};
        CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
        keep(d);
        const bool plausible = in_.ConsumeBool();
        if (plausible) {
            // Pairs of an index into kKeys and a value: version 0, then the type, subtype and
            // manufacturer the unit is registered under. With these in place a dictionary can get
            // past an identity check and have its other entries looked at.
            const SInt32 fields[][2] = {{0, 0},
                                        {1, SInt32(kAudioUnitType_Effect)},
                                        {2, SInt32(kTunerUnitSubType)},
                                        {3, SInt32(kTunerUnitManufacturer)}};
            for (const auto& f : fields) {
                // This number does not go through keep(): the dictionary retains it, and the CFRef
                // drops the creation reference at the end of the iteration.
                const CFRef<CFNumberRef> value(CFNumberCreate(nullptr, kCFNumberSInt32Type, &f[1]));
                CFDictionarySetValue(d, makeCFString(kKeys[f[0]]).get(), value.get());
            }
        }
        // These entries come after the plausible ones and replace them where the keys match, so a
        // dictionary may carry a correct type and, say, an array as its version.
        for (int n = in_.ConsumeIntegralInRange(0, 5); n > 0; --n) {
            // The two branches differ in ownership. makeCFString() already returns an owning
            // CFRef, while string() returns a pointer borrowed from owned_, so it needs a
            // reference of its own to balance the release by the CFRef.
            const CFRef<CFStringRef> key =
                in_.ConsumeBool()
                    ? makeCFString(kKeys[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)])
                    : CFRef<CFStringRef>::retain(string());
            // Half of the values are parameter blobs whatever the key is, so a blob also lands
            // under keys that do not expect one. The depth passed on keeps nested containers
            // finite.
            CFTypeRef value = in_.ConsumeBool() ? parameterBlob() : object(depth + 1);
            if (key && value) CFDictionarySetValue(d, key.get(), value);
        }
        return d;
    }
    // The class info's "data": records of big-endian scope, element, count, then id and value bits.
    CFDataRef parameterBlob() {
        std::vector<UInt8> blob;
        auto put = [&](UInt32 v) {
            // Writes the most significant byte first: 0x01020304 becomes 01 02 03 04. The shift
            // has to be signed, since the loop ends when it drops from 0 to -8.
            for (int s = 24; s >= 0; s -= 8)
                blob.push_back(UInt8(v >> s));
        };
        for (int r = in_.ConsumeIntegralInRange(0, 3); r > 0; --r) {
            put(in_.ConsumeIntegralInRange<UInt32>(0, 4));
            put(in_.ConsumeIntegralInRange<UInt32>(0, 2));
            const UInt32 count = in_.ConsumeIntegralInRange<UInt32>(0, 6);
            // The stated count may disagree with the pairs that follow. With a count of 2, sixteen
            // bytes of pairs are written, yet the header may claim any 32-bit number, so a reader
            // has to check the count against the bytes left.
            put(in_.ConsumeBool() ? count : in_.ConsumeIntegral<UInt32>());
            for (UInt32 i = 0; i < count; ++i) {
                put(in_.ConsumeIntegralInRange<UInt32>(0, 8));
                put(in_.ConsumeIntegral<UInt32>());
            }
        }
        // Cuts the blob at an arbitrary byte, possibly within a header or a pair. Uncut, three
        // records of six pairs come to 3 × (12 + 48) = 180 bytes.
        if (in_.ConsumeBool()) blob.resize(in_.ConsumeIntegralInRange<std::size_t>(0, blob.size()));
        return static_cast<CFDataRef>(keep(CFDataCreate(nullptr, blob.data(), CFIndex(blob.size()))));
    }

    // The value a host would pass for a property: valid pointers where the value holds pointers, within
    // sizes a host allocates for, the input's bytes everywhere else.
    std::vector<UInt8> valueFor(AudioUnitPropertyID id) {
        std::vector<UInt8> v;
        // Makes the value exactly as large as the record and copies it bytewise. Only the record
        // is copied: whatever its pointers refer to has to live in owned_ or in another member.
        auto put = [&](const auto& record) {
            v.resize(sizeof record);
            std::memcpy(v.data(), &record, sizeof record);
        };
        switch (id) {
        case kAudioUnitProperty_ClassInfo:
        case kAudioUnitProperty_ClassInfoFromDocument:
            put(in_.ConsumeBool() ? CFTypeRef(classInfo()) : object());
            break;
        case kAudioUnitProperty_ContextName:
        case kAudioUnitProperty_ElementName:
        case kAudioUnitProperty_NickName:
            put(object());
            break;
        case kAudioUnitProperty_MakeConnection:
            put(AudioUnitConnection{nullptr, in_.ConsumeIntegral<UInt32>(), in_.ConsumeIntegral<UInt32>()});
            break;
        case kAudioUnitProperty_SetExternalBuffer:
            // The buffer is a member because the unit is told its address and may use it after the
            // call returns. A size of 0 is possible too.
            external_.resize(in_.ConsumeIntegralInRange<std::size_t>(0, 4096));
            put(AudioUnitExternalBuffer{external_.data(), UInt32(external_.size())});
            break;
        case kAudioUnitProperty_SetRenderCallback:
            // The context is passed even when the callback is null, so a null callback has to be
            // recognised by the function pointer and not by the context.
            put(AURenderCallbackStruct{in_.ConsumeBool() ? &fuzz::SeededInput::render : nullptr, &input_});
            break;
        case kAudioUnitProperty_HostCallbacks:
            put(HostCallbackInfo{&input_, nullptr, nullptr, nullptr, nullptr});
            break;
        case kAudioUnitProperty_PresentPreset:
        case kAudioUnitProperty_CurrentPreset:
            // The cast checks nothing: object() may return a number, an array or null, so the unit
            // meets preset names that are not strings. The host identifier and the view's class
            // name are built the same way.
            put(AUPreset{in_.ConsumeIntegral<SInt32>(), static_cast<CFStringRef>(object())});
            break;
        case kAudioUnitProperty_AUHostIdentifier:
            put(AUHostVersionIdentifier{static_cast<CFStringRef>(object()), in_.ConsumeIntegral<UInt32>()});
            break;
        case kAudioUnitProperty_MIDIOutputCallback:
        case kAudioUnitProperty_InputSamplesInOutput:
            put(AUInputSamplesInOutputCallbackStruct{nullptr, &input_});
            break;
        case kAudioUnitProperty_FastDispatch:
        case kAudioUnitProperty_RequestViewController:
            put(static_cast<void*>(nullptr));
            break;
        case kAudioUnitProperty_CocoaUI:
            put(AudioUnitCocoaViewInfo{static_cast<CFURLRef>(nullptr), {static_cast<CFStringRef>(object())}});
            break;
        case kAudioUnitProperty_ParameterStringFromValue:
        case kAudioUnitProperty_ParameterValueFromString:
        case kAudioUnitProperty_ParameterIDName:
        case kAudioUnitProperty_ParameterClumpName:
            v = inOutRecord(id);
            break;
        case kTunerProperty_BlockCallback:
            // The callback and its context are separate properties, set in separate steps and in
            // either order, so the unit can hold one without the other.
            put(in_.ConsumeBool() ? &ignoreBlock : nullptr);
            break;
        case kTunerProperty_BlockCallbackContext:
            put(in_.ConsumeBool() ? static_cast<void*>(&input_) : nullptr);
            break;
        case kAudioUnitProperty_MaximumFramesPerSlice: {
            // Initialization allocates slice × channels samples per element: a host asks for a few seconds
            // at most, not for gigabytes.
            put(in_.ConsumeIntegralInRange<UInt32>(0, 65536));
            break;
        }
        case kAudioUnitProperty_StreamFormat: {
            AudioStreamBasicDescription f = CanonicalStreamFormat(
                pickRate(), in_.ConsumeIntegralInRange<UInt32>(0, 9), in_.ConsumeBool());
            if (in_.ConsumeBool()) {
                // A damaged description, within the channel counts a host might state.
                std::vector<UInt8> bytes = in_.ConsumeBytes<UInt8>(sizeof f);
                // The provider returns fewer bytes than asked for when the input is nearly used
                // up. Then only the start of the description is overwritten and the rest stays
                // canonical; the check avoids copying from an empty vector.
                if (!bytes.empty()) std::memcpy(&f, bytes.data(), bytes.size());
                // Keeps the count within 0 to 64, for example 1000 becomes 25, so that a damaged
                // description cannot ask for buffers of gigabytes. render() uses the same upper
                // bound.
                f.mChannelsPerFrame %= 65;
            }
            put(f);
            break;
        }
        default:
            v = in_.ConsumeBytes<UInt8>(in_.ConsumeIntegralInRange<std::size_t>(0, 64));
            break;
        }
        // Sometimes a size the host got wrong: cut short, or longer with zeros after the value.
        if (in_.ConsumeIntegralInRange(0, 3) == 0)
            v.resize(in_.ConsumeIntegralInRange<std::size_t>(0, v.size() + 16));
        // The result may be empty, from the default case or from the resizing above. set() then
        // passes a null pointer and size 0, which makes the call a removal.
        return v;
    }
    Float64 pickRate() {
        // Common rates next to ones a format check has to deal with: zero, negative, and so small
        // or large that arithmetic on them can overflow or vanish.
        static constexpr Float64 kRates[] = {8000, 44100, 48000, 96000, 192000, 0, -1, 1e-300, 1e300};
        return in_.ConsumeBool() ? kRates[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kRates) - 1)]
                                 : in_.ConsumeFloatingPoint<Float64>();
    }
    // The records a get reads its question from.
    std::vector<UInt8> inOutRecord(AudioUnitPropertyID id) {
        std::vector<UInt8> v;
        auto put = [&](const auto& record) {
            v.resize(sizeof record);
            std::memcpy(v.data(), &record, sizeof record);
        };
        switch (id) {
        case kAudioUnitProperty_ParameterStringFromValue:
            // Held in a member because the record carries its address out of this function, and
            // the unit reads it during the later call.
            value_ = in_.ConsumeFloatingPoint<Float32>();
            put(AudioUnitParameterStringFromValue{in_.ConsumeIntegralInRange<AudioUnitParameterID>(0, 5),
                                                  in_.ConsumeBool() ? &value_ : nullptr, nullptr});
            break;
        case kAudioUnitProperty_ParameterValueFromString:
            put(AudioUnitParameterValueFromString{in_.ConsumeIntegralInRange<AudioUnitParameterID>(0, 5),
                                                  static_cast<CFStringRef>(object()), 0.0f});
            break;
        default:
            put(AudioUnitParameterNameInfo{in_.ConsumeIntegral<AudioUnitParameterID>(),
                                           in_.ConsumeIntegral<SInt32>(), nullptr});
            break;
        }
        return v;
    }

    void info() {
        const AudioUnitPropertyID id = pickProperty();
        UInt32 size = 0xDEADBEEF;
        // Neither of the two valid answers, so a call that succeeds without writing the flag fails
        // the check below.
        Boolean writable = 2;
        // The two outputs are left out independently, so the unit also has to answer with either
        // pointer null, or with both.
        const bool askSize = in_.ConsumeBool(), askWritable = in_.ConsumeBool();
        const OSStatus s =
            AudioUnitGetPropertyInfo(unit_, id, pickScope(), pickElement(), askSize ? &size : nullptr,
                                     askWritable ? &writable : nullptr);
        if (s == noErr && askWritable)
            FUZZ_CHECK(writable == 0 || writable == 1, "writable answered %d", writable);
    }

    void get() {
        const AudioUnitPropertyID id = pickProperty();
        // Scope and element are drawn once into locals, because the size query and the get below
        // must ask about the same place for their answers to be comparable.
        const AudioUnitScope scope = pickScope();
        const AudioUnitElement element = pickElement();
        UInt32 announced = 0;
        // Asked right before the get, with no step in between, so the announced size describes the
        // state the get will see.
        const bool known = AudioUnitGetPropertyInfo(unit_, id, scope, element, &announced, nullptr) == noErr;
        UInt32 size;
        // Half of the draws use the announced size, where a get is most likely to succeed. The
        // others ask for the size only, or offer 0 to 128 bytes, which may be too few or too many.
        // An unknown property gets 1 to 64 bytes.
        switch (in_.ConsumeIntegralInRange(0, 3)) {
        case 0:
            size = in_.ConsumeIntegralInRange<UInt32>(0, 128);
            break;
        case 1:
            size = 0; // the size only
            break;
        default:
            size = known ? announced : in_.ConsumeIntegralInRange<UInt32>(1, 64);
            break;
        }
        // Exactly the size given, so that a write past it is a report; in-out records carry their question.
        const bool inOut = id == kAudioUnitProperty_ParameterStringFromValue ||
                           id == kAudioUnitProperty_ParameterValueFromString ||
                           id == kAudioUnitProperty_ParameterIDName ||
                           id == kAudioUnitProperty_ParameterClumpName;
        std::vector<UInt8> buffer = inOut ? inOutRecord(id) : std::vector<UInt8>();
        // An in-out record is cut or extended with zeros to the chosen size, so the unit may be
        // handed only part of a question. For other properties the buffer starts out as zeros.
        buffer.resize(size);
        void* data = size ? buffer.data() : nullptr;
        // A copy, since the call overwrites it; the size offered is still needed for the
        // comparison below.
        UInt32 ioSize = size;
        const OSStatus s = AudioUnitGetProperty(unit_, id, scope, element, data, &ioSize);
        if (s != noErr) {
            // A failed get into a real buffer must report 0 bytes, so that a caller does not take
            // the buffer's contents for a value. With no buffer the size is left unchecked.
            FUZZ_CHECK(ioSize == 0 || !data, "a failed get of %u left the size at %u", id, ioSize);
            return;
        }
        if (!data) {
            // A size-only get may succeed only where the property info did, and with the same
            // size: if 4 bytes were announced, 4 must be reported here.
            FUZZ_CHECK(known && ioSize == announced, "the size of %u is %u, announced %u", id, ioSize,
                       announced);
            return;
        }
        FUZZ_CHECK(ioSize <= size, "a get of %u claims %u bytes in a buffer of %u", id, ioSize, size);
        // The caller owns the objects of a whole value; of a value cut short it can release nothing.
        AUOwnedReferences::release(id, buffer.data(), ioSize);
    }

    void set() {
        const AudioUnitPropertyID id = pickProperty();
        const AudioUnitScope scope = pickScope();
        const AudioUnitElement element = pickElement();
        std::vector<UInt8> value = valueFor(id);
        // Emptied just before the call, so that the count below covers this set and not
        // notifications from earlier steps.
        listener_.heard.clear();
        const OSStatus s = AudioUnitSetProperty(unit_, id, scope, element,
                                                value.empty() ? nullptr : value.data(), UInt32(value.size()));
        if (value.empty()) return; // that was a removal
        if (s == noErr) {
            // Only entries for this id count; a set may notify about other properties as well. Two
            // registrations require exactly two notifications, and an id without any requires
            // none, as the map lookup then creates a 0.
            const auto heard = std::count(listener_.heard.begin(), listener_.heard.end(), id);
            FUZZ_CHECK(heard == registrations_[id], "a set of %u reached %ld of %d listeners", id,
                       long(heard), registrations_[id]);
        }
    }

    void remove() {
        (void)AudioUnitSetProperty(unit_, pickProperty(), pickScope(), pickElement(), nullptr, 0);
    }

    void parameter() {
        // Ids 0 to 3 on global element 0 are held to an exact round trip. For arbitrary ids,
        // scopes and elements the results are not checked, since a refusal is as good an answer as
        // a success.
        const bool own = in_.ConsumeBool();
        const AudioUnitParameterID id = own ? in_.ConsumeIntegralInRange<AudioUnitParameterID>(0, 3)
                                            : in_.ConsumeIntegral<AudioUnitParameterID>();
        const AudioUnitScope scope = own ? kAudioUnitScope_Global : pickScope();
        const AudioUnitElement element = own ? 0 : pickElement();
        const Float32 value = in_.ConsumeFloatingPoint<Float32>();
        const OSStatus set =
            AudioUnitSetParameter(unit_, id, scope, element, value, in_.ConsumeIntegral<UInt32>());
        Float32 back = -1;
        const OSStatus get = AudioUnitGetParameter(unit_, id, scope, element, &back);
        if (own) {
            // The unit stores whatever it is given, unclamped and unrounded.
            FUZZ_CHECK(set == noErr && get == noErr, "parameter %u: set %d, get %d", id, int(set), int(get));
            // On failure both values are printed in hexadecimal floating point, which shows
            // differences that decimal rounding would hide.
            FUZZ_CHECK(fuzz::sameSample(back, value), "parameter %u set to %a reads back %a", id,
                       double(value), double(back));
        }
    }

    void listen() {
        const AudioUnitPropertyID id = pickProperty();
        if (in_.ConsumeBool()) {
            if (AudioUnitAddPropertyListener(unit_, id, &Listener::proc, &listener_) == noErr)
                ++registrations_[id];
        } else if (AudioUnitRemovePropertyListenerWithUserData(unit_, id, &Listener::proc, &listener_) ==
                   noErr) {
            // Set to 0 and not decremented, because one removal drops all registrations of this
            // callback and user data: after three additions and one removal, the next set must
            // reach no listener.
            registrations_[id] = 0;
        }
    }

    void render() {
        AudioStreamBasicDescription f{};
        UInt32 size = sizeof f;
        if (AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f,
                                 &size) != noErr)
            return;
        // The format is read back from the unit because earlier steps may have changed it. Without
        // channels there is nothing to render into, and the upper bound limits what the buffers
        // below can take.
        if (f.mChannelsPerFrame == 0 || f.mChannelsPerFrame > 64) return;
        // Drawn without regard to the slice limit, which another step may have lowered, so a
        // render can ask for more frames than the unit has prepared for.
        const UInt32 frames = in_.ConsumeIntegralInRange<UInt32>(0, 4200);
        const bool interleaved = (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
        fuzz::BufferList out(f.mChannelsPerFrame, frames, interleaved);
        if (in_.ConsumeBool()) out.clearData();
        AudioTimeStamp ts{};
        // Follows the position of the seeded input that the render callback draws from, instead of
        // a separate count of rendered frames.
        ts.mSampleTime = Float64(input_.position);
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        (void)AudioUnitRender(unit_, in_.ConsumeBool() ? &flags : nullptr, &ts, pickElement(), frames,
                              &out.list());
    }

    // What a host does to save and recall a preset: the unit takes back the state it saved.
    void presetRoundTrip() {
        CFRef<CFPropertyListRef> state;
        UInt32 size = sizeof(CFPropertyListRef);
        FUZZ_CHECK(AudioUnitGetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                        state.out(), &size) == noErr &&
                       state,
                   "the class info cannot be read");
        // The property's value is the reference itself, so the set needs the address of a variable
        // holding it and the size of a pointer. The CFRef keeps its reference and releases it when
        // the function returns.
        const CFPropertyListRef value = state.get();
        const OSStatus s = AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                                0, &value, sizeof value);
        // Has to hold after any sequence of steps, so no name, parameter or preset accepted
        // earlier may lead to a saved state the unit would then refuse.
        FUZZ_CHECK(s == noErr, "the unit refuses its own class info: %d", int(s));
    }

    FuzzedDataProvider& in_;
    AudioUnit unit_;
    // Its address is the context of the render callback, the host callbacks and the block
    // callback, so it must stay in one place while steps run.
    fuzz::SeededInput input_;
    Listener listener_;
    // The number of notifications set() expects for each id: raised by a successful addition,
    // cleared by a successful removal.
    std::map<AudioUnitPropertyID, int> registrations_;
    // One entry per reference owned, so an object recorded twice would be released twice.
    std::vector<CFTypeRef> owned_;
    std::vector<UInt8> external_;
    Float32 value_ = 0;
};

} // namespace

// Runs once before the first input, so the registrations are shared by all inputs and only the
// instances are new for each.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const AudioComponentDescription desc{kAudioUnitType_Effect, kTunerUnitSubType, kTunerUnitManufacturer, 0,
                                         0};
    // Both registrations use the same description and version and differ in name and entry
    // function. Opening goes through the stored component and not through a search, which could
    // not tell the two apart by description.
    factoryRoute =
        AudioComponentRegister(&desc, CFSTR("Quillane: Tuner"), kTunerUnitVersion, &TunerUnitFactory);
    entryRoute = AudioComponentRegisterEntry(&desc, CFSTR("Quillane: Tuner (entry)"), kTunerUnitVersion,
                                             &TunerUnitEntry);
    return factoryRoute && entryRoute ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    AudioUnit unit = nullptr;
    FUZZ_CHECK(AudioComponentInstanceNew(in.ConsumeBool() ? entryRoute : factoryRoute, &unit) == noErr &&
                   unit,
               "the unit does not open");
    {
        // The inner block ends the session before the unit is disposed of, as its destructor
        // removes listeners through the unit.
        Session session(in, unit);
        // The step limit bounds the time spent on one input. Stopping at the end of the data
        // matters too: each further draw would give its lowest value, so the remaining steps would
        // all repeat the same info() query.
        for (int steps = 0; steps < 48 && in.remaining_bytes() > 0; ++steps)
            session.step();
    }
    // The unit may still be initialized here, with callbacks and a format in place, so closing
    // must work without a preceding uninitialize.
    FUZZ_CHECK(AudioComponentInstanceDispose(unit) == noErr, "the unit does not close");
    return 0;
}
