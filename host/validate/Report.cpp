// SPDX-License-Identifier: MIT
// The validation report's lines. [main-thread]
#include "host/validate/Report.h"

#include "AudioToolbox/AUNames.h"
#include "host/cli/StandardOutput.h"

#include <cerrno>
#include <cstdarg>

namespace {

// Each line reaches the report's stream or the program stops saying why (a report cut short by a full disk
// must not end as if it were whole).
__attribute__((format(printf, 2, 3))) void emit(std::FILE* out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // Cleared first so that the code handed to StandardOutput::failed comes from this write and
    // not from some earlier call.
    errno = 0;
    const int n = std::vfprintf(out, format, args);
    va_end(args);
    // Flushing per line makes a write error surface at the line it hits, and leaves the lines so
    // far outside the process if a unit under test crashes it.
    if (n < 0 || std::fflush(out) != 0) StandardOutput::failed(errno);
}

} // namespace

std::string answered(const std::string& call, OSStatus status) {
    return call + " answered " + AUNames::status(status);
}

void Check::fail(const std::string& why) {
    // Counting goes on past the limit. With 10 faults, 8 lines are printed, faults_ ends at 10,
    // and Report::run adds a line for the other 2.
    if (++faults_ <= kMaxPrintedFaults) {
        emit(out_, "FAIL  %s: %s\n", name_.c_str(), why.c_str());
    }
}

bool Check::expectNoErr(OSStatus status, const std::string& call) {
    if (status == noErr) return true;
    fail(answered(call, status));
    return false;
}

void Check::require(OSStatus status, const std::string& call) {
    if (!expectNoErr(status, call)) throw CheckAborted(call);
}

void Check::abort(const std::string& why) {
    fail(why);
    throw CheckAborted(why);
}

bool attempt(const std::function<void()>& part) {
    try {
        part();
        return true;
    } catch (const CheckAborted&) {
        // The fault stays counted in the Check, so the check still fails although its later parts
        // run. Other exceptions pass through to Report::run.
        return false;
    }
}

bool Report::run(const std::string& name, const std::function<void(Check&)>& body) {
    // A new Check per run, so faults and note start empty.
    Check check(name, out_);
    try {
        body(check);
    } catch (const CheckAborted&) {
        // Printed already.
    } catch (const std::exception& e) {
        // Going through fail counts the exception as a fault, so the check cannot pass.
        check.fail(std::string("raised an exception: ") + e.what());
    } catch (...) {
        check.fail("raised an exception of unknown type");
    }
    if (check.faults() > Check::kMaxPrintedFaults)
        emit(out_, "FAIL  %s: %d more faults not shown\n", name.c_str(),
             check.faults() - Check::kMaxPrintedFaults);
    if (check.faults() == 0) {
        if (check.note().empty())
            emit(out_, "PASS  %s\n", name.c_str());
        else
            emit(out_, "PASS  %s (%s)\n", name.c_str(), check.note().c_str());
    } else {
        // One per failed check, however many faults it had.
        ++failedChecks_;
    }
    return check.faults() == 0;
}

int Report::finish() {
    emit(out_, "%s\n", passed() ? "PASS" : "FAIL");
    return passed() ? 0 : 1;
}
