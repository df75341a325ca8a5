// SPDX-License-Identifier: MIT
// Compile-only check of the Audio Unit records against the home platform's LP64 layout: sizes and field
// offsets. Nothing runs; a wrong layout fails the build.
#include "AUSDK/AUPlugInDispatch.h"
#include "AudioUnit/AudioUnit.h"

#include <cstddef>

// The expected offset is compared at compile time, and the stringised type and field become the
// message, so a failed build names the culprit, such as AudioBuffer.mData. The field may be a
// nested path like eventValues.ramp.endValue. The closing semicolon comes from the place of use.
#define CHECK_OFFSET(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

static_assert(sizeof(OSStatus) == 4 && sizeof(OSType) == 4 && sizeof(Boolean) == 1 && sizeof(Float64) == 8);
static_assert(sizeof(AudioUnit) == 8 && sizeof(CFStringRef) == 8 && sizeof(CFURLRef) == 8);

// The sample rate takes 8 bytes and the eight 32-bit fields after it take 32, which makes 40 with
// no padding.
static_assert(sizeof(AudioStreamBasicDescription) == 40);
CHECK_OFFSET(AudioStreamBasicDescription, mSampleRate, 0);
CHECK_OFFSET(AudioStreamBasicDescription, mFormatID, 8);
CHECK_OFFSET(AudioStreamBasicDescription, mFormatFlags, 12);
CHECK_OFFSET(AudioStreamBasicDescription, mBytesPerPacket, 16);
CHECK_OFFSET(AudioStreamBasicDescription, mFramesPerPacket, 20);
CHECK_OFFSET(AudioStreamBasicDescription, mBytesPerFrame, 24);
CHECK_OFFSET(AudioStreamBasicDescription, mChannelsPerFrame, 28);
CHECK_OFFSET(AudioStreamBasicDescription, mBitsPerChannel, 32);
CHECK_OFFSET(AudioStreamBasicDescription, mReserved, 36);

static_assert(sizeof(AudioBuffer) == 16);
CHECK_OFFSET(AudioBuffer, mDataByteSize, 4);
CHECK_OFFSET(AudioBuffer, mData, 8);
// The list ends in a variable array declared with one buffer, so sizeof covers one: 8 + 16 = 24.
// Two buffers need 8 + 2 * 16 = 40. The first buffer starts at 8, not 4, because its pointer needs
// 8-byte alignment.
static_assert(sizeof(AudioBufferList) == 24 && AudioBufferListSize(2) == 40);
CHECK_OFFSET(AudioBufferList, mBuffers, 8);
static_assert(sizeof(AudioStreamPacketDescription) == 16);

static_assert(sizeof(SMPTETime) == 24);
CHECK_OFFSET(SMPTETime, mCounter, 4);
CHECK_OFFSET(SMPTETime, mType, 8);
CHECK_OFFSET(SMPTETime, mFlags, 12);
CHECK_OFFSET(SMPTETime, mHours, 16);
CHECK_OFFSET(SMPTETime, mFrames, 22);
// The SMPTE time at 32 is 24 bytes long, so the flags follow directly at 56.
static_assert(sizeof(AudioTimeStamp) == 64);
CHECK_OFFSET(AudioTimeStamp, mHostTime, 8);
CHECK_OFFSET(AudioTimeStamp, mRateScalar, 16);
CHECK_OFFSET(AudioTimeStamp, mWordClockTime, 24);
CHECK_OFFSET(AudioTimeStamp, mSMPTETime, 32);
CHECK_OFFSET(AudioTimeStamp, mFlags, 56);

// Five 4-byte fields make 20. The alignment is checked too, since an alignment of 8 would pad the
// record to 24.
static_assert(sizeof(AudioComponentDescription) == 20 && alignof(AudioComponentDescription) == 4);
CHECK_OFFSET(AudioComponentDescription, componentManufacturer, 8);
CHECK_OFFSET(AudioComponentDescription, componentFlagsMask, 16);
static_assert(sizeof(AudioComponentPlugInInterface) == 32);
CHECK_OFFSET(AudioComponentPlugInInterface, Close, 8);
CHECK_OFFSET(AudioComponentPlugInInterface, Lookup, 16);
CHECK_OFFSET(AudioComponentPlugInInterface, reserved, 24);
// The constructor pointer sits at 32, which is exactly the size of the interface record checked
// above. The pad at 48 fills the rest up to 64.
static_assert(sizeof(AudioComponentPlugInInstance) == 64);
CHECK_OFFSET(AudioComponentPlugInInstance, mConstruct, 32);
CHECK_OFFSET(AudioComponentPlugInInstance, mDestruct, 40);
CHECK_OFFSET(AudioComponentPlugInInstance, mPad, 48);
// These offsets hold only for a packed record: the pointer-sized words of params start at 4, where
// natural alignment would put them at 8.
CHECK_OFFSET(ComponentParameters, paramSize, 1);
CHECK_OFFSET(ComponentParameters, what, 2);
CHECK_OFFSET(ComponentParameters, params, 4);

// The flags end at 100, and the pointers inside round the size up to 104.
static_assert(sizeof(AudioUnitParameterInfo) == 104);
CHECK_OFFSET(AudioUnitParameterInfo, unitName, 56);
CHECK_OFFSET(AudioUnitParameterInfo, clumpID, 64);
CHECK_OFFSET(AudioUnitParameterInfo, cfNameString, 72);
CHECK_OFFSET(AudioUnitParameterInfo, unit, 80);
CHECK_OFFSET(AudioUnitParameterInfo, minValue, 84);
CHECK_OFFSET(AudioUnitParameterInfo, maxValue, 88);
CHECK_OFFSET(AudioUnitParameterInfo, defaultValue, 92);
CHECK_OFFSET(AudioUnitParameterInfo, flags, 96);

// The last field ends at 20. The unit handle's 8-byte alignment adds four bytes of tail padding.
static_assert(sizeof(AudioUnitParameter) == 24 && sizeof(AudioUnitProperty) == 24);
CHECK_OFFSET(AudioUnitParameter, mParameterID, 8);
CHECK_OFFSET(AudioUnitParameter, mScope, 12);
CHECK_OFFSET(AudioUnitParameter, mElement, 16);
CHECK_OFFSET(AudioUnitProperty, mPropertyID, 8);

static_assert(sizeof(AudioUnitParameterEvent) == 32);
CHECK_OFFSET(AudioUnitParameterEvent, eventType, 12);
CHECK_OFFSET(AudioUnitParameterEvent, eventValues, 16);
// The ramp and immediate forms share storage from 16 on, so a ramp's duration and an immediate
// value both lie at 20. The event type says which one to read.
CHECK_OFFSET(AudioUnitParameterEvent, eventValues.ramp.durationInFrames, 20);
CHECK_OFFSET(AudioUnitParameterEvent, eventValues.ramp.endValue, 28);
CHECK_OFFSET(AudioUnitParameterEvent, eventValues.immediate.value, 20);

static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);
CHECK_OFFSET(AudioUnitCocoaViewInfo, mCocoaAUViewClass, 8);
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24 &&
              sizeof(AudioUnitParameterValueFromString) == 24);
CHECK_OFFSET(AudioUnitParameterStringFromValue, inValue, 8);
CHECK_OFFSET(AudioUnitParameterStringFromValue, outString, 16);
CHECK_OFFSET(AudioUnitParameterValueFromString, inString, 8);
CHECK_OFFSET(AudioUnitParameterValueFromString, outValue, 16);
static_assert(sizeof(AudioUnitParameterNameInfo) == 16);
CHECK_OFFSET(AudioUnitParameterNameInfo, outName, 8);
static_assert(sizeof(AUChannelInfo) == 4 && sizeof(AUPreset) == 16 && sizeof(AURenderCallbackStruct) == 16);
static_assert(sizeof(AudioUnitConnection) == 16);
CHECK_OFFSET(AudioUnitConnection, destInputNumber, 12);
// Five pointers of 8 bytes each.
static_assert(sizeof(HostCallbackInfo) == 40);

// A few values whose bits hosts depend on.
static_assert(kAudioUnitType_Effect == 0x61756678 && kAudioFormatLinearPCM == 0x6C70636D);
// Float (0x1), packed (0x8) and non-interleaved (0x20) add up to 0x29.
static_assert(kAudioFormatFlagsAudioUnitCanonical == 0x29);
// The selector error is written as an unsigned bit pattern, 0x80008002, which reads as this
// negative number once cast to a signed status.
static_assert(OSStatus(badComponentSelector) == -2147450878 && kAudioUnitErr_InvalidProperty == -10879);
// Bits 30, 31 and 27 together. The unsigned suffix matters because bit 31 is set.
static_assert((kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
               kAudioUnitParameterFlag_HasCFNameString) == 0xC8000000u);
