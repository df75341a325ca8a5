// SPDX-License-Identifier: MIT
// The validation report: each check prints "PASS  <check>" or one "FAIL  <check>: <why>" per fault it found,
// and the run ends with "PASS" or "FAIL". [main-thread]
#pragma once

#include "AudioUnit/AudioUnit.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

// "AudioUnitInitialize answered kAudioUnitErr_FormatNotSupported (-10868)".
std::string answered(const std::string& call, OSStatus status);

// Thrown by Check::require and Check::abort after the failure is printed: the rest of the check cannot go on.
class CheckAborted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Check {
  public:
    // More faults than this in one check are counted, not printed.
    static constexpr int kMaxPrintedFaults = 8;

    Check(std::string name, std::FILE* out) : name_(std::move(name)), out_(out) {}

    const std::string& name() const { return name_; }
    int faults() const { return faults_; }

    // Records a fault and prints it; the check carries on.
    void fail(const std::string& why);
    void expect(bool ok, const std::string& why) {
        if (!ok) fail(why);
    }
    // A fault unless status is noErr; answers whether it was.
    bool expectNoErr(OSStatus status, const std::string& call);
    // As expectNoErr, but a failure ends the check: what follows depends on the call.
    void require(OSStatus status, const std::string& call);
    [[noreturn]] void abort(const std::string& why);

    // Shown in parentheses after a passing check's name.
    void setNote(std::string note) { note_ = std::move(note); }
    const std::string& note() const { return note_; }

  private:
    std::string name_, note_;
    std::FILE* out_;
    int faults_ = 0;
};

// Runs one part of a check, so that an abort inside it ends only that part (one of many formats, say).
// Answers whether the part ran through.
bool attempt(const std::function<void()>& part);

class Report {
  public:
    explicit Report(std::FILE* out) : out_(out) {}

    // Runs one check and prints its outcome; an exception escaping the body is a fault of the check.
    // Answers whether the check passed.
    bool run(const std::string& name, const std::function<void(Check&)>& body);
    bool passed() const { return failedChecks_ == 0; }
    int failedChecks() const { return failedChecks_; }
    // The last line, "PASS" or "FAIL"; answers the exit status, 0 only on PASS.
    int finish();

  private:
    std::FILE* out_;
    int failedChecks_ = 0;
};
