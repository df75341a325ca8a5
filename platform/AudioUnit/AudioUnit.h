// SPDX-License-Identifier: MIT
// The Audio Unit framework's public types in one include: core audio records, the component interface and the
// property ids and records.
#pragma once

#include "AudioUnit/AUComponent.h"
#include "AudioUnit/AudioUnitProperties.h"
#include "AudioUnit/CoreAudioTypes.h"
