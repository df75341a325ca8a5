// SPDX-License-Identifier: MIT
// The one error every room of the host throws: a failure said in one line, caught where the command ends and
// printed as it is. The standard library only, so that a room that throws need not reach the unit. [any
// thread]
#pragma once

#include <stdexcept>

// A failed call, file or value, as one line: "AudioUnitInitialize failed: kAudioUnitErr_... (-10868)".
class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
