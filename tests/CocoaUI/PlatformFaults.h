// SPDX-License-Identifier: MIT
// Fault injection for the platform calls the view makes: this test program defines the listener calls and
// AudioUnitGetParameter itself, so that the view's calls come here first. Each passes the call on to the
// platform library, unless the test armed a failure for it, and counts it. [main-thread]
#pragma once

#include "AudioToolbox/AudioToolbox.h"

namespace quillane::test {

enum class PlatformCall {
    AUListenerCreate,
    AUListenerDispose,
    AUListenerAddParameter,
    AUListenerRemoveParameter,
    AUParameterSet,
    AUParameterListenerNotify,
    AudioUnitGetParameter,
    Count
};

inline constexpr AudioUnitParameterID kAnyParameterId = 0xFFFFFFFF;

// The next call of `call` for parameter `id` (any parameter: kAnyParameterId) answers `status` without
// reaching the platform.
void failNextCall(PlatformCall call, AudioUnitParameterID id = kAnyParameterId,
                  OSStatus status = kAudio_ParamError);
// Disarms every failure and zeroes the counts.
void resetPlatformCalls();
// Calls of that kind since the last reset, failed ones included.
int platformCallCount(PlatformCall call);

} // namespace quillane::test
