// SPDX-License-Identifier: MIT
// ComponentBase: the component description lookup, the initialisation lock and failure conversion.
// [main-thread], ConvertException on any thread.
#include "AUSDK/ComponentBase.h"

#include "AUSDK/CAXException.h"
#include "AudioToolbox/AudioToolbox.h"

#include <new>

// Tells what component an instance belongs to, hands out the lock held while units are built, and
// turns an exception in flight into a status.
AudioComponentDescription ComponentBase::GetComponentDescription() const {
    AudioComponentDescription desc{};
    if (!componentInstance_) return desc;
    AudioComponent component = AudioComponentInstanceGetComponent(componentInstance_);
    // Cleared again so that a failed lookup cannot leave a half-filled description.
    if (!component || AudioComponentGetDescription(component, &desc) != noErr)
        desc = AudioComponentDescription{};
    return desc;
}

std::recursive_mutex& ComponentBase::InitializationMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

OSStatus ComponentBase::ConvertException() noexcept {
    try {
        // Rethrown to be sorted by type; with no exception being handled, this bare throw ends the
        // process.
        throw;
    } catch (const CAXException& e) {
        return e.error();
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    } catch (OSStatus status) {
        return status;
    } catch (SInt16 error) {
        return OSStatus(error);
    } catch (...) {
        return -1;
    }
}
