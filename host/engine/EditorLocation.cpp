// SPDX-License-Identifier: MIT
// The unit's Cocoa view property, read once for the editor window and the offline analysis alike.
#include "host/engine/EditorLocation.h"

#include "AudioUnit/AudioUnitProperties.h"

#include <string>

EditorLocation EditorLocation::of(HostEngine& engine) {
    AudioUnitCocoaViewInfo info{};
    try {
        engine.getProperty(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, sizeof info);
    } catch (const HostError& e) {
        throw HostError(std::string("the unit names no editor view: ") + e.what());
    }
    // The property hands over its references: they are released with the location.
    return {CFRef<CFURLRef>(info.mCocoaAUViewBundleLocation), CFRef<CFStringRef>(info.mCocoaAUViewClass[0])};
}
