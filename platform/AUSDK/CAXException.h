// SPDX-License-Identifier: MIT
// The base classes' failure object: an operation name and the status it failed with. Thrown on any thread
// except the render thread; the entry points turn it back into its status (ComponentBase::ConvertException).
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

#include <cstring>

class CAXException {
  public:
    CAXException(const char* operation, OSStatus error) noexcept : error_(error) {
        std::strncpy(operation_, operation ? operation : "", sizeof(operation_) - 1);
        operation_[sizeof(operation_) - 1] = '\0';
    }

    OSStatus error() const noexcept { return error_; }
    const char* operation() const noexcept { return operation_; }

  private:
    // A copy, not a pointer: the text may come from a buffer that is gone when the exception is caught.
    char operation_[128] = {};
    OSStatus error_;
};

// Throws a CAXException naming the operation when status is not noErr.
inline void ThrowIfError(OSStatus status, const char* operation) {
    if (status != noErr) throw CAXException(operation, status);
}
