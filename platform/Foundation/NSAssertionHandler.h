// SPDX-License-Identifier: MIT
// The assertion handler of the view side: logs a failed assertion and raises. [any-thread], one per thread.
#pragma once

#include "Foundation/NSString.h"

class NSAssertionHandler : public NSObject {
    QL_DECLARE_CLASS(NSAssertionHandler)
  public:
    NSAssertionHandler() = default;
    static NSAssertionHandler* currentHandler(); // one per thread
    // Logs "*** Assertion failure in -[Class method], file:line" and the description, then raises
    // NSInternalInconsistencyException with the formatted description as its reason.
    [[noreturn]] void handleFailureInMethod(SEL selector, id object, NSString* fileName, NSInteger line,
                                            const char* format, ...);
    [[noreturn]] void handleFailureInFunction(NSString* functionName, NSString* fileName, NSInteger line,
                                              const char* format, ...);
};
