// SPDX-License-Identifier: MIT
// The wall clock of the view side. The host may replace its source, for example with the media time of a
// file processed faster than real time, so that deadlines behave as they would live. [any-thread]
#pragma once

#include "Foundation/NSObject.h"

class NSDate : public NSObject {
    QL_DECLARE_CLASS(NSDate)
  public:
    NSDate() = default;
    // Seconds since 2001-01-01 00:00:00 UTC from the current clock source.
    static NSTimeInterval timeIntervalSinceReferenceDate();
    // Replaces the clock source; null restores the system clock. Set it before other threads read the clock.
    static void setClockSource(std::function<NSTimeInterval()> source);
};
