// SPDX-License-Identifier: MIT
// Exceptions, the assertion handler, the system log and the alert sound. [any-thread]
#pragma once

#include "Foundation/NSString.h"

#include <exception>

extern NSString* const NSInternalInconsistencyException;
extern NSString* const NSInvalidArgumentException;
extern NSString* const NSRangeException;
extern NSString* const NSParseErrorException;

// Thrown by raise(); holds its name and reason.
class NSException : public std::exception {
  public:
    NSException(NSString* name, NSString* reason);
    NSString* name() const { return name_.get(); }
    NSString* reason() const { return reason_.get(); }
    const char* what() const noexcept override;
    [[noreturn]] static void raise(NSString* name, const char* format, ...);

  private:
    NSRef<NSString> name_, reason_;
    std::string what_;
};

// One line to standard error: "<date> <time> <process>[<pid>] <message>". The sink can be replaced (tests
// capture the lines): it receives the message alone, without stamp or line break; null restores standard
// error. The sink may be called on any thread.
void NSLog(const char* format, ...);
void NSLogSetSink(std::function<void(const std::string& message)> sink);

// The system alert: a bell on standard error when it is a terminal. The handler can be replaced (tests count
// the alerts; a window sounds its own); null restores the default.
void NSBeep();
void NSBeepSetHandler(std::function<void()> handler);
