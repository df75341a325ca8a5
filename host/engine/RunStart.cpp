// SPDX-License-Identifier: MIT
// The run's temperament and the settings a Scala scale and keyboard mapping make for it. [main-thread]
#include "host/engine/RunStart.h"

#include "host/engine/RunTemperament.h"
#include "host/engine/UserTemperaments.h"
#include "host/errors/UsageError.h"
#include "host/scala/KeyboardMapping.h"
#include "host/scala/ScalaError.h"

#include <cstdio>

// Turns the scale and mapping options into ordinary settings, so that what follows sees only a
// tuning name, a tonic and a reference pitch. The user's temperament file is checked on every run,
// with or without a scale. Conflicting options are refused before the scale or mapping is read,
// and a ScalaError from either leaves as a HostError with the same text.
void startRun(HostOptions& o) {
    try {
        temperaments::checkUserFile();
    } catch (const ScalaError& e) {
        throw HostError(std::string(e.what()) +
                        " (fix the file, or remove it to go back to the shipped temperaments)");
    }
    if (o.scalaFile.empty()) {
        if (!o.kbmFile.empty()) throw UsageError("--kbm " + o.kbmFile + ": needs --scala FILE.scl to map");
        return;
    }
    // The scale selects its own temperament, and a mapping its tonic and pitch: a second say is refused
    // rather than one of them quietly losing.
    if (o.settings.tuning)
        throw UsageError("--scala " + o.scalaFile + ": selects its own temperament; leave out --tuning");
    if (!o.kbmFile.empty() && o.settings.tonic)
        throw UsageError("--kbm " + o.kbmFile + ": sets the tonic; leave out --tonic");
    if (!o.kbmFile.empty() && o.settings.referencePitch)
        throw UsageError("--kbm " + o.kbmFile + ": sets the reference pitch; leave out --ref");
    try {
        const ScalaScale scale = ScalaScale::read(o.scalaFile);
        if (!o.kbmFile.empty()) {
            const KeyboardMapping mapping = KeyboardMapping::read(o.kbmFile);
            const double a4 = mapping.a4Frequency(scale);
            // Written as a negated range so that a NaN, for which both comparisons are false, is
            // refused too.
            if (!(a4 >= kMinReferencePitch && a4 <= kMaxReferencePitch)) {
                char figure[32];
                std::snprintf(figure, sizeof figure, "%.2f", a4);
                throw ScalaError(o.kbmFile, 0,
                                 "key " + std::to_string(mapping.referenceNote) +
                                     " at this frequency puts A4 at " + figure +
                                     " Hz, out of range (the reference pitch is " + referencePitchRange() +
                                     " Hz)");
            }
            o.settings.referencePitch = static_cast<Float32>(a4);
            o.settings.tonic = mapping.tonic();
        }
        // Made last, because its constructor switches the resource override: a bad scale or an
        // out-of-range mapping has thrown by now with the override untouched. The tuning is then
        // selected by name, which the list written for the run contains.
        o.runTemperament = std::make_shared<RunTemperament>(scale, o.engine.unitPath);
        o.settings.tuning = o.runTemperament->name();
    } catch (const ScalaError& e) {
        throw HostError(e.what());
    }
}
