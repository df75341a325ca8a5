// SPDX-License-Identifier: MIT
// What the tuner unit publishes to hosts and to its editor view: the block callback contract (properties
// 64000 and 64001), the parameter ids, the bundle identifier and the component codes. Plain constants.
#pragma once

#include "AudioUnit/AudioUnit.h"

// Called on the render thread with each completed mono block: frameCount samples, oldest first, valid only
// during the call and never to be written. Must return quickly and must not render the unit.
using TunerBlockCallback = void (*)(void* context, const Float32* samples, UInt32 frameCount);

// Global scope, any element, 8 bytes, readable and writable; null clears. Delivery needs both set.
inline constexpr AudioUnitPropertyID kTunerProperty_BlockCallback = 64000;        // a TunerBlockCallback
inline constexpr AudioUnitPropertyID kTunerProperty_BlockCallbackContext = 64001; // handed back unchanged

// Global-scope parameters; the unit stores them, the view interprets them.
inline constexpr AudioUnitParameterID kParam_ReferencePitch = 0; // Hz, 349 ... 499.9, default 440
inline constexpr AudioUnitParameterID kParam_Tuning = 1;         // temperament, 0 = equal ... 31
inline constexpr AudioUnitParameterID kParam_Tonic = 2;          // pitch class 0 ... 11
inline constexpr AudioUnitParameterID kParam_Transpose = 3;      // semitones -11 ... 11

// The same strings and codes as the bundle's Info.plist.
#define kTunerBundleIdentifier "org.quillane.QuillaneAU"
inline constexpr OSType kTunerUnitSubType = 0x74756E72;      // 'tunr'
inline constexpr OSType kTunerUnitManufacturer = 0x516C6E65; // 'Qlne'
inline constexpr UInt32 kTunerUnitVersion = 0x00020200;      // 2.2.0
