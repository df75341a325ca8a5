// SPDX-License-Identifier: MIT
// The validation report's lines. [main-thread]
#include "host/validate/Report.h"

#include "AudioToolbox/AUNames.h"

std::string answered(const std::string& call, OSStatus status) {
    return call + " answered " + AUNames::status(status);
}

void Check::fail(const std::string& why) {
    // The count rises before the comparison, so faults 1 to 8 are printed and a ninth is only
    // counted; Report::run reports the rest as a number.
    if (++faults_ <= kMaxPrintedFaults) {
        std::fprintf(out_, "FAIL  %s: %s\n", name_.c_str(), why.c_str());
        std::fflush(out_);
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

// Only CheckAborted is caught, and its fault is already counted in the Check, so a caller need not
// record it again. Other exceptions pass through to Report::run and end the whole check.
bool attempt(const std::function<void()>& part) {
    try {
        part();
        return true;
    } catch (const CheckAborted&) {
        return false;
    }
}

bool Report::run(const std::string& name, const std::function<void(Check&)>& body) {
    Check check(name, out_);
    try {
        body(check);
    } catch (const CheckAborted&) {
        // Printed already.
    } catch (const std::exception& e) {
        check.fail(std::string("raised an exception: ") + e.what());
    } catch (...) {
        check.fail("raised an exception of unknown type");
    }
    // With 11 faults, eight lines are out already and this one says that 3 more are not shown.
    if (check.faults() > Check::kMaxPrintedFaults)
        std::fprintf(out_, "FAIL  %s: %d more faults not shown\n", name.c_str(),
                     check.faults() - Check::kMaxPrintedFaults);
    if (check.faults() == 0) {
        if (check.note().empty())
            std::fprintf(out_, "PASS  %s\n", name.c_str());
        else
            std::fprintf(out_, "PASS  %s (%s)\n", name.c_str(), check.note().c_str());
    } else {
        // Counts failed checks, not faults: a check with 11 faults adds one.
        ++failedChecks_;
    }
    // Flushed after each check, so that its outcome is out even if a later check brings the
    // process down.
    std::fflush(out_);
    return check.faults() == 0;
}

int Report::finish() {
    std::fprintf(out_, "%s\n", passed() ? "PASS" : "FAIL");
    std::fflush(out_);
    return passed() ? 0 : 1;
}
