// SPDX-License-Identifier: MIT
// What the tuner unit publishes to hosts and to its editor view: the block callback contract (properties
// 64000 and 64001), the analysis block's length and the highest rate, the parameter ids and ranges, the
// bundle identifier and the component codes. Plain constants, read on any thread.
#pragma once

#include "AudioUnit/AudioUnit.h"
#include "core/LevelMeter.h"
#include "core/TunerParameters.h"

// Called on the render thread with each completed mono block: frameCount samples, oldest first, valid only
// during the call and never to be written. Must return quickly and must not render the unit.
using TunerBlockCallback = void (*)(void* context, const Float32* samples, UInt32 frameCount);

// Global scope, any element, 8 bytes, readable and writable; null clears. Delivery needs both set.
inline constexpr AudioUnitPropertyID kTunerProperty_BlockCallback = 64000;        // a TunerBlockCallback
inline constexpr AudioUnitPropertyID kTunerProperty_BlockCallbackContext = 64001; // handed back unchanged

// Each delivered block is this long: the sample rate times 3/55 s in double precision, truncated (2405 frames
// at 44100 Hz). The constant is the double nearest 3/55, bits 0x3FABED61BED61BED.
inline constexpr Float64 kTunerBlockSeconds = 0.05454545454545454;
// The highest sample rate the tuner runs at, and so the longest block it delivers (41890 frames).
inline constexpr Float64 kTunerHighestSampleRate = 768000.0;
inline constexpr UInt32 kTunerLongestBlockFrames = UInt32(kTunerHighestSampleRate * kTunerBlockSeconds);
// The level of a full-scale block, the top of the level scale the view's meter and the readings use.
inline constexpr SInt32 kTunerFullScaleLevel = quillane::LevelMeter::kFullScaleLevel;

// Global-scope parameters; the unit stores them as a host sets them (unclamped), the view interprets them:
// the reference pitch as it is, the other three by their whole parts (quillane::TunerParameters).
inline constexpr AudioUnitParameterID kParam_ReferencePitch = 0; // Hz, 349 ... 499.9, default 440
inline constexpr AudioUnitParameterID kParam_Tuning = 1;         // temperament, 0 = equal ... 31
inline constexpr AudioUnitParameterID kParam_Tonic = 2;          // pitch class 0 ... 11
inline constexpr AudioUnitParameterID kParam_Transpose = 3;      // semitones -11 ... 11
inline constexpr UInt32 kTunerParameterCount = 4;

// The ranges the unit declares, indexed by parameter id. The reference pitch's upper end is the float nearest
// 499.9 (bits 0x43F9F333).
struct TunerParameterRange {
    AudioUnitParameterValue minValue, maxValue, defaultValue;
};
inline constexpr TunerParameterRange kTunerParameterRanges[kTunerParameterCount] = {
    {quillane::TunerParameters::kLowestReferencePitch,
     Float32(quillane::TunerParameters::kHighestReferencePitch),
     quillane::TunerParameters::kDefaultReferencePitch},
    {0.0f, Float32(quillane::TunerParameters::kHighestTuning), 0.0f},
    {0.0f, Float32(quillane::TunerParameters::kHighestTonic), 0.0f},
    {-Float32(quillane::TunerParameters::kHighestTranspose),
     Float32(quillane::TunerParameters::kHighestTranspose), 0.0f},
};

// The same strings and codes as the bundle's Info.plist.
#define kTunerBundleIdentifier "org.quillane.QuillaneAU"
inline constexpr OSType kTunerUnitSubType = 0x74756E72;      // 'tunr'
inline constexpr OSType kTunerUnitManufacturer = 0x516C6E65; // 'Qlne'
inline constexpr UInt32 kTunerUnitVersion = 0x00020200;      // 2.2.0
