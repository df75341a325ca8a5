// SPDX-License-Identifier: MIT
// Exceptions, the system log, the alert sound and the per-thread assertion handler. [any-thread]
#include "Foundation/NSException.h"

#include "Foundation/FoundationPrivate.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

// Turns printf-style messages into exceptions, log lines and assertion failures, and sounds the
// alert. An assertion failure uses the other parts in turn: it logs two lines through qlf::logLine
// and then throws through NSException::raise. The replaceable log sink and beep handler live in
// one shared LogState. They are copied out under its lock and called after it is released, so a
// handler may itself log, beep or install another handler.
NSString* const NSInternalInconsistencyException = NSSTR("NSInternalInconsistencyException");
NSString* const NSInvalidArgumentException = NSSTR("NSInvalidArgumentException");
NSString* const NSRangeException = NSSTR("NSRangeException");
NSString* const NSParseErrorException = NSSTR("NSParseErrorException");

QL_CLASS(NSAssertionHandler, NSObject)

// ---- NSException ----------------------------------------------------------------------------------------

NSException::NSException(NSString* name, NSString* reason)
    : name_(NSRef<NSString>::retain(name)), reason_(NSRef<NSString>::retain(reason)) {
    // Built here because what() is noexcept and returns a pointer into this string, which stays
    // valid as long as the exception does. A null name reads as "NSException" and a null reason as
    // empty text.
    what_ =
        (name ? name->stdString() : std::string("NSException")) + ": " + (reason ? reason->stdString() : "");
}

const char* NSException::what() const noexcept {
    return what_.c_str();
}

void NSException::raise(NSString* name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string reason = qlf::formatV(format, args);
    va_end(args);
    // The reason is made without the autorelease pool: raising must work where none is in place.
    auto r = NSRef<NSString>::adopt(qlf::newString(std::move(reason)));
    // The exception retains the reason for itself, so it survives when r gives up its reference
    // during unwinding.
    throw NSException(name, r.get());
}

// ---- NSLog ----------------------------------------------------------------------------------------------

namespace {

// The lock guards both functions. An empty function selects the default behaviour.
struct LogState {
    std::mutex lock;
    std::function<void(const std::string&)> sink;
    std::function<void()> beep;
};

LogState& logState() {
    static LogState* s = new LogState; // never destroyed: logging from static destructors stays safe
    return *s;
}

void writeToStandardError(const std::string& message) {
    using namespace std::chrono;
    // Seconds and milliseconds come from this one reading; two readings could fall on either side
    // of a full second and give a stamp that is off by almost one.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // Fills the local tm, where localtime would use a buffer shared by all threads.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // The milliseconds are padded to three digits, so 7 appears as ".007" and not as ".7".
    std::string line = qlf::format("%s.%03lld %s[%d] ", stamp, static_cast<long long>(ms),
                                   program_invocation_short_name, static_cast<int>(getpid()));
    line += message;
    // The prefix makes the line non-empty, so back() is valid even for an empty message. A message
    // that already ends in a line break gets no second one.
    if (line.back() != '\n') line.push_back('\n');
    // One write per line, so that lines of several threads do not interleave.
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace

namespace qlf {

void logLine(const std::string& message) {
    std::function<void(const std::string&)> sink;
    {
        LogState& s = logState();
        std::lock_guard guard(s.lock);
        // The copy keeps the function alive during the call even if another thread replaces it
        // meanwhile. A sink can therefore still receive a message shortly after NSLogSetSink has
        // returned.
        sink = s.sink;
    }
    if (sink)
        sink(message);
    else
        writeToStandardError(message);
}

} // namespace qlf

void NSLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = qlf::formatV(format, args);
    va_end(args);
    qlf::logLine(message);
}

void NSLogSetSink(std::function<void(const std::string& message)> sink) {
    LogState& s = logState();
    std::lock_guard guard(s.lock);
    s.sink = std::move(sink);
}

void NSBeep() {
    std::function<void()> handler;
    {
        LogState& s = logState();
        std::lock_guard guard(s.lock);
        handler = s.beep;
    }
    if (handler) {
        handler();
    } else if (isatty(STDERR_FILENO)) {
        // Reached only when standard error is a terminal, so output redirected to a file gets no
        // bell characters.
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\a", 1);
    }
}

void NSBeepSetHandler(std::function<void()> handler) {
    LogState& s = logState();
    std::lock_guard guard(s.lock);
    s.beep = std::move(handler);
}

// ---- NSAssertionHandler ---------------------------------------------------------------------------------

NSAssertionHandler* NSAssertionHandler::currentHandler() {
    // One per thread, made on first use and released when the thread ends.
    thread_local NSRef<NSAssertionHandler> handler = NSRef<NSAssertionHandler>::adopt(new NSAssertionHandler);
    // The thread's own NSRef keeps the reference. Code that needs the handler beyond the end of
    // this thread must retain it.
    return handler.get();
}

namespace {

[[noreturn]] void fail(const std::string& where, NSString* fileName, NSInteger line, const char* format,
                       va_list args) {
    // Formatted once, before anything is logged, because a va_list can be read through only once
    // and the text is needed for both the log and the exception.
    std::string description = qlf::formatV(format, args);
    qlf::logLine(qlf::format("*** Assertion failure in %s, %s:%ld", where.c_str(),
                             fileName ? fileName->UTF8String() : "(null)", line));
    qlf::logLine(description);
    // The text is passed as an argument and not as the format, since it may contain percent signs:
    // "50% done" would otherwise be parsed as a conversion.
    NSException::raise(NSInternalInconsistencyException, "%s", description.c_str());
}

} // namespace

void NSAssertionHandler::handleFailureInMethod(SEL selector, id object, NSString* fileName, NSInteger line,
                                               const char* format, ...) {
    // The class is asked of the object at run time, so a method inherited from a base class is
    // reported under the object's own class. A null object gives "-[nil name]".
    Class cls = object ? object->getClass() : nullptr;
    const std::string where =
        qlf::format("-[%s %s]", cls ? cls->name().c_str() : "nil", selector ? selector : "(null)");
    va_list args;
    va_start(args, format);
    fail(where, fileName, line, format, args);
}

void NSAssertionHandler::handleFailureInFunction(NSString* functionName, NSString* fileName, NSInteger line,
                                                 const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A missing function name is logged as "(null)", and the failure is raised all the same.
    fail(functionName ? functionName->stdString() : "(null)", fileName, line, format, args);
}
