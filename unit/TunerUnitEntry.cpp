// SPDX-License-Identifier: MIT
// The unit bundle's exported entry points, over the base classes' plug-in and component dispatchers.
// [main-thread] for open and close; the other calls as the unit allows.
#include "unit/TunerUnitEntry.h"

#include "AUSDK/ComponentEntryPoint.h"
#include "unit/TunerUnit.h"

extern "C" AudioComponentPlugInInterface* TunerUnitFactory(const AudioComponentDescription* inDesc) {
    return AUPlugInFactory<TunerUnit>::Factory(inDesc);
}

extern "C" ComponentResult TunerUnitEntry(ComponentParameters* params, void* storage) {
    return ComponentEntryPoint<TunerUnit>::Dispatch(params, storage);
}
