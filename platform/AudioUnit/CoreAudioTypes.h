// SPDX-License-Identifier: MIT
// Core Audio's basic records: status codes, stream formats, buffer lists and time stamps, laid out as on the
// home platform (LP64). Plain data, used from every thread.
#pragma once

#include "CoreFoundation/CoreFoundation.h"

#include <cstddef>
#include <cstdint>

// ---- Basic types -----------------------------------------------------------------------------------------

using OSStatus = SInt32;
using OSErr = SInt16;
using OSType = UInt32;
using AudioFormatID = UInt32;
using AudioFormatFlags = UInt32;
using AudioSampleType = Float32;
using AudioUnitSampleType = Float32;

// Zero is the one success value here. Failures are mostly negative but not all of them, so compare
// a status with noErr instead of testing for less than zero.
inline constexpr OSStatus noErr = 0;

// ---- General Core Audio errors ---------------------------------------------------------------------------

inline constexpr OSStatus kAudio_UnimplementedError = -4;
inline constexpr OSStatus kAudio_FileNotFoundError = -43;
inline constexpr OSStatus kAudio_FilePermissionError = -54;
inline constexpr OSStatus kAudio_TooManyFilesOpenError = -42;
// The top byte is 0x21, so the sign bit is clear and this code is a positive number, unlike its
// neighbours.
inline constexpr OSStatus kAudio_BadFilePathError = 0x21707468; // '!pth'
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudio_MemFullError = -108;

// ---- Stream formats --------------------------------------------------------------------------------------

struct AudioStreamBasicDescription {
    // One Float64 and eight 32-bit fields make 40 bytes with no padding. Code that exchanges this
    // record in binary form relies on that order and size.
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    // Counts the significant bits, not the sample's width in memory. For 24 valid bits in a 32-bit
    // sample this holds 24 while each sample takes 4 bytes, so work out strides from
    // mBytesPerFrame.
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

constexpr Float64 kAudioStreamAnyRate = 0.0;

// Each id packs four ASCII characters with the first in the highest byte: 'l' 0x6C, 'p' 0x70, 'c'
// 0x63, 'm' 0x6D. In little-endian memory the bytes therefore lie in reverse order.
inline constexpr AudioFormatID kAudioFormatLinearPCM = 0x6C70636D;     // 'lpcm'
inline constexpr AudioFormatID kAudioFormatAC3 = 0x61632D33;           // 'ac-3'
inline constexpr AudioFormatID kAudioFormatAppleIMA4 = 0x696D6134;     // 'ima4'
// The code has only three letters, and the trailing space (0x20) is part of the value.
inline constexpr AudioFormatID kAudioFormatMPEG4AAC = 0x61616320;      // 'aac '
inline constexpr AudioFormatID kAudioFormatULaw = 0x756C6177;          // 'ulaw'
inline constexpr AudioFormatID kAudioFormatALaw = 0x616C6177;          // 'alaw'
inline constexpr AudioFormatID kAudioFormatMPEGLayer3 = 0x2E6D7033;    // '.mp3'
inline constexpr AudioFormatID kAudioFormatAppleLossless = 0x616C6163; // 'alac'
inline constexpr AudioFormatID kAudioFormatFLAC = 0x666C6163;          // 'flac'
inline constexpr AudioFormatID kAudioFormatOpus = 0x6F707573;          // 'opus'

inline constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr AudioFormatFlags kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr AudioFormatFlags kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr AudioFormatFlags kAudioFormatFlagIsAlignedHigh = 1u << 4;
inline constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 1u << 5;
inline constexpr AudioFormatFlags kAudioFormatFlagIsNonMixable = 1u << 6;
// Says explicitly that no other flag is set, because a flags field of 0 can be taken as "not
// specified". It has its own high bit, so it never collides with the flags above.
inline constexpr AudioFormatFlags kAudioFormatFlagsAreAllClear = 0x80000000u;

// These are second names for the same bits, so flags built from either family compare equal.
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsAlignedHigh = kAudioFormatFlagIsAlignedHigh;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsNonMixable = kAudioFormatFlagIsNonMixable;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagsSampleFractionShift = 7;
// A six-bit number in bits 7 to 12, just above the last single-bit flag, giving the count of
// fraction bits in a fixed-point sample (0 to 63). For 24 fraction bits the field is 24 << 7 =
// 0xC00, and (flags & mask) >> 7 gives back 24.
inline constexpr AudioFormatFlags kLinearPCMFormatFlagsSampleFractionMask = 0x3Fu << 7;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagsAreAllClear = kAudioFormatFlagsAreAllClear;

// Every supported target is little-endian.
inline constexpr AudioFormatFlags kAudioFormatFlagsNativeEndian = 0;
inline constexpr AudioFormatFlags kAudioFormatFlagsNativeFloatPacked =
    kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked;
inline constexpr AudioFormatFlags kAudioFormatFlagsCanonical = kAudioFormatFlagsNativeFloatPacked;
// Works out to 1 | 8 | 32 = 41, the same flags FillOutASBDForLPCM gives for native-endian,
// non-interleaved float whose valid and total bits agree.
inline constexpr AudioFormatFlags kAudioFormatFlagsAudioUnitCanonical =
    kAudioFormatFlagsCanonical | kAudioFormatFlagIsNonInterleaved;

// Fills in a linear PCM stream format: one packet per frame, inValidBitsPerChannel significant bits in
// samples of inTotalBitsPerChannel (packed when the two agree, else aligned high), float or signed integer,
// native or big-endian, all channels in one buffer or (non-interleaved) one buffer per channel, whose frame
// then holds one sample. Every part of this system that makes a format makes it here.
inline void FillOutASBDForLPCM(AudioStreamBasicDescription& outASBD, Float64 inSampleRate,
                               UInt32 inChannelsPerFrame, UInt32 inValidBitsPerChannel,
                               UInt32 inTotalBitsPerChannel, bool inIsFloat, bool inIsBigEndian,
                               bool inIsNonInterleaved = false) {
    // Clears everything first, so mReserved is zero and nothing from the caller's earlier record
    // survives.
    outASBD = AudioStreamBasicDescription{};
    outASBD.mSampleRate = inSampleRate;
    outASBD.mFormatID = kAudioFormatLinearPCM;
    // Exactly one of float and signed integer is set, and exactly one of packed and aligned high.
    // Interleaved little-endian integers with 24 valid bits in 32 give 4 | 16 = 20.
    outASBD.mFormatFlags = (inIsFloat ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger) |
                           (inIsBigEndian ? kAudioFormatFlagIsBigEndian : 0) |
                           (inValidBitsPerChannel == inTotalBitsPerChannel ? kAudioFormatFlagIsPacked
                                                                           : kAudioFormatFlagIsAlignedHigh) |
                           (inIsNonInterleaved ? kAudioFormatFlagIsNonInterleaved : 0);
    // Integer division, so the total must be a multiple of 8: 16 gives 2 bytes and 24 gives 3, but
    // 20 would be cut to 2.
    const UInt32 sampleBytes = inTotalBitsPerChannel / 8;
    // For 16-bit stereo this is 4 bytes interleaved and 2 bytes non-interleaved, where it
    // describes one buffer and not the whole stream.
    outASBD.mBytesPerFrame = inIsNonInterleaved ? sampleBytes : sampleBytes * inChannelsPerFrame;
    // Must follow the line above. The two sizes are equal because a packet holds a single frame.
    outASBD.mBytesPerPacket = outASBD.mBytesPerFrame;
    outASBD.mFramesPerPacket = 1;
    // Stays the full channel count even when non-interleaved, so there it also tells how many
    // buffers the stream needs.
    outASBD.mChannelsPerFrame = inChannelsPerFrame;
    outASBD.mBitsPerChannel = inValidBitsPerChannel;
}

struct AudioStreamPacketDescription {
    SInt64 mStartOffset;
    UInt32 mVariableFramesInPacket;
    UInt32 mDataByteSize;
};

// ---- Buffers ---------------------------------------------------------------------------------------------

struct AudioBuffer {
    UInt32 mNumberChannels; // interleaved channels in this buffer
    UInt32 mDataByteSize;
    // A plain pointer: copying an AudioBuffer shares the samples, and destroying one frees
    // nothing.
    void* mData;
};

// A variable-length record: mBuffers really holds mNumberBuffers entries. Allocate
// offsetof(AudioBufferList, mBuffers) + n * sizeof(AudioBuffer) bytes for n buffers.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    // The bound of 1 is only nominal. Copying an AudioBufferList by value or using its sizeof
    // covers one entry and loses the rest.
    AudioBuffer mBuffers[1];
};

// With 8-byte pointers the array starts at offset 8 and an entry takes 16 bytes, so 2 buffers need
// 8 + 32 = 40. For 0 buffers the result is 8, less than sizeof(AudioBufferList), so such a block
// must not be written as a whole struct. The sum is done in size_t.
constexpr std::size_t AudioBufferListSize(UInt32 numberBuffers) {
    return offsetof(AudioBufferList, mBuffers) + std::size_t(numberBuffers) * sizeof(AudioBuffer);
}

// ---- Time stamps -----------------------------------------------------------------------------------------

using SMPTETimeType = UInt32;
using SMPTETimeFlags = UInt32;
using AudioTimeStampFlags = UInt32;

// These are consecutive numbers, not bits, and they don't follow the frame rate. Zero is a real
// type, so a zeroed SMPTETime reads as 24 frames; look at its mFlags before trusting mType.
inline constexpr SMPTETimeType kSMPTETimeType24 = 0;
inline constexpr SMPTETimeType kSMPTETimeType25 = 1;
inline constexpr SMPTETimeType kSMPTETimeType30Drop = 2;
inline constexpr SMPTETimeType kSMPTETimeType30 = 3;
inline constexpr SMPTETimeType kSMPTETimeType2997 = 4;
inline constexpr SMPTETimeType kSMPTETimeType2997Drop = 5;
inline constexpr SMPTETimeType kSMPTETimeType60 = 6;
inline constexpr SMPTETimeType kSMPTETimeType5994 = 7;
inline constexpr SMPTETimeType kSMPTETimeType60Drop = 8;
inline constexpr SMPTETimeType kSMPTETimeType5994Drop = 9;
inline constexpr SMPTETimeType kSMPTETimeType50 = 10;
inline constexpr SMPTETimeType kSMPTETimeType2398 = 11;

inline constexpr SMPTETimeFlags kSMPTETimeUnknown = 0;
inline constexpr SMPTETimeFlags kSMPTETimeValid = 1u << 0;
inline constexpr SMPTETimeFlags kSMPTETimeRunning = 1u << 1;

struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    SMPTETimeType mType;
    SMPTETimeFlags mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};

inline constexpr AudioTimeStampFlags kAudioTimeStampNothingValid = 0;
inline constexpr AudioTimeStampFlags kAudioTimeStampSampleTimeValid = 1u << 0;
inline constexpr AudioTimeStampFlags kAudioTimeStampHostTimeValid = 1u << 1;
inline constexpr AudioTimeStampFlags kAudioTimeStampRateScalarValid = 1u << 2;
inline constexpr AudioTimeStampFlags kAudioTimeStampWordClockTimeValid = 1u << 3;
inline constexpr AudioTimeStampFlags kAudioTimeStampSMPTETimeValid = 1u << 4;
// Equals 3. To require both times compare (mFlags & 3) == 3, since a nonzero test also passes when
// only one is valid.
inline constexpr AudioTimeStampFlags kAudioTimeStampSampleHostTimeValid =
    kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;

// Four 8-byte fields, the 24-byte SMPTETime and two 32-bit words make 64 bytes.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    // Says which of the fields above hold meaningful values. A zeroed stamp claims none, so its
    // mSampleTime of 0 is not a position; set the matching bit whenever a field is filled in.
    AudioTimeStampFlags mFlags;
    UInt32 mReserved;
};
