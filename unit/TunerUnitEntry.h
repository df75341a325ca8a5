// SPDX-License-Identifier: MIT
// The two exported entry points of the unit bundle: the plug-in factory and the older component entry.
// Called by hosts on their main thread (Open/Close) and, through the method functions, on any thread.
#pragma once

#include "AudioUnit/AudioUnit.h"

#define QUILLANE_EXPORT __attribute__((visibility("default")))

extern "C" {
// A new plug-in interface for one TunerUnit (Open builds it, Close destroys it); null without memory.
QUILLANE_EXPORT AudioComponentPlugInInterface* TunerUnitFactory(const AudioComponentDescription* inDesc);
// The older component interface: kComponentOpenSelect makes a TunerUnit the instance's storage; every other
// selector goes to the component dispatch with that storage.
QUILLANE_EXPORT ComponentResult TunerUnitEntry(ComponentParameters* params, void* storage);
}
