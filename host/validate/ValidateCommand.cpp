// SPDX-License-Identifier: MIT
// quillane validate [BUNDLE]: registers the unit bundle through each of its two entry points and runs every
// check on the unit each one opens, a line per check, then PASS or FAIL; exit status 0 only on PASS.
// [main-thread]
#include "host/validate/ValidateCommand.h"

#include "AudioToolbox/AUNames.h"
#include "CoreFoundation/CFRef.h"
#include "host/cli/CommandOptions.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/engine/HostEngine.h"
#include "host/engine/StandardErrorCapture.h"
#include "host/validate/Validation.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: quillane validate [BUNDLE]   (BUNDLE: the unit bundle, the built one by default)\n";
// As many as a session of a large host may hold.
constexpr UInt32 kInstancesAtOnce = 32;

// One way of registering the bundle: a short name that prefixes the check lines, the text for the
// opening check, and the flags for AudioComponentRegisterBundle.
struct Route {
    const char* name;
    const char* entryPoint;
    UInt32 flags;
};
constexpr Route kRoutes[] = {
    {"factory", "factory function", 0},
    {"older entry", "older component entry point", kAudioComponentRegisterBundle_UseLegacyEntry},
};

// Registers the bundle through the route, opens one instance and says what the component is.
void registerAndOpen(Check& check, const std::string& bundlePath, const Route& route, UnitUnderTest& subject,
                     Instance& unit) {
    // The second argument marks the path as a directory, which a bundle is.
    const CFRef<CFURLRef> url = makeFileURL(bundlePath, true);
    if (!url) check.abort("the bundle path \"" + bundlePath + "\" is no location");
    // Starts as an error, so that only an answer from the call itself can count as success.
    OSStatus status = kAudio_ParamError;
    // Keeps the line that is written to standard error during the call, so that the reason for a
    // refusal lands in the report next to the status. The call also fills in subject.component.
    const std::string why = captureStandardErrorLine(
        [&] { status = AudioComponentRegisterBundle(url.get(), route.flags, &subject.component); });
    if (status != noErr)
        check.abort(answered("AudioComponentRegisterBundle(" + bundlePath + ")", status) +
                    (why.empty() ? "" : ": " + why));
    // Tested apart from the status, since the calls below need a component.
    if (subject.component == nullptr) check.abort("AudioComponentRegisterBundle registered no component");
    // Fills in the description that checkPresets later compares with the codes in the preset.
    check.require(AudioComponentGetDescription(subject.component, &subject.description),
                  "AudioComponentGetDescription");
    const AudioComponentDescription& d = subject.description;
    // Recorded without an abort, so name and version are still looked at. It nevertheless fails
    // this check, and validateRoute then stops.
    check.expect(d.componentType == kAudioUnitType_Effect,
                 "the component is of type '" + fourCharText(d.componentType) + "', not an effect ('aufx')");
    CFRef<CFStringRef> name;
    check.require(AudioComponentCopyName(subject.component, name.out()), "AudioComponentCopyName");
    const std::string text = toStdString(name.get());
    check.expect(!text.empty(), "the component has no name");
    UInt32 version = 0;
    check.require(AudioComponentGetVersion(subject.component, &version), "AudioComponentGetVersion");

    // Opened into the caller's Instance, which outlives this check and serves the ones that
    // follow.
    unit = Instance(check, subject.component);
    // The older interface asks the unit itself for its version: it must agree with the registration.
    if (route.flags & kAudioComponentRegisterBundle_UseLegacyEntry) {
        const ComponentResult unitVersion = CallComponentVersion(unit.get());
        // The call answers a signed number, the registration an unsigned one, so the two are
        // compared as unsigned.
        check.expect(UInt32(unitVersion) == version,
                     "the unit answers version " + versionText(UInt32(unitVersion)) +
                         " where its bundle registers " + versionText(version));
    }
    check.setNote(text + ", " + fourCharText(d.componentType) + " " + fourCharText(d.componentSubType) + " " +
                  fourCharText(d.componentManufacturer) + ", version " + versionText(version));
}

// Runs the checks of one route on a single shared instance, in an order that matters: open first,
// parameter records while the unit is still as new, close last. A failed check does not stop the
// ones after it, except for the first.
void validateRoute(Report& report, const std::string& bundlePath, const Route& route) {
    UnitUnderTest subject{route.name, nullptr, {}};
    Instance unit;
    const std::string prefix = std::string(route.name) + ": ";
    // Without a component and an open unit there is nothing to check. The failure is already
    // counted in the report, so leaving early still ends in FAIL.
    if (!report.run(prefix + "register the bundle and open the unit through its " + route.entryPoint,
                    [&](Check& c) { registerAndOpen(c, bundlePath, route, subject, unit); }))
        return;
    // Borrowed from unit and valid until the "close" check at the end.
    AudioUnit u = unit.get();
    auto run = [&](const std::string& name, const std::function<void(Check&)>& body) {
        report.run(prefix + name, body);
    };

    run("selectors", [&](Check& c) { checkSelectors(c, u); });
    constexpr AudioUnitScope kParameterScopes[] = {kAudioUnitScope_Global, kAudioUnitScope_Input,
                                                   kAudioUnitScope_Output};
    // Filled inside the next check and read after it. If that check aborts early, the lists not
    // yet read stay empty and their parameters get no checks of their own.
    std::vector<AudioUnitParameterID> ids[std::size(kParameterScopes)];
    run("parameter list", [&](Check& c) {
        checkParameterList(c, u);
        for (std::size_t i = 0; i < std::size(kParameterScopes); ++i)
            ids[i] = parameterList(c, u, kParameterScopes[i]);
    });
    // Must come before "parameter values", because checkParameterInfo compares the current value
    // with the default of a new instance.
    for (std::size_t i = 0; i < std::size(kParameterScopes); ++i)
        for (AudioUnitParameterID id : ids[i])
            run("parameter " + std::to_string(id) + " of " + AUNames::scope(kParameterScopes[i]),
                [&](Check& c) { checkParameterInfo(c, u, kParameterScopes[i], id); });
    run("parameter values", [&](Check& c) { checkParameterValues(c, u); });
    run("properties, uninitialized", [&](Check& c) { checkProperties(c, u); });
    run("formats", [&](Check& c) { checkFormats(c, u); });
    run("refused formats", [&](Check& c) { checkRefusedFormats(c, u); });
    run("properties, initialized", [&](Check& c) {
        // The formats are set first because initialization settles the unit on them; while it is
        // initialized a unit may refuse to change them.
        setStreamFormats(c, u, floatFormat(44100, 2, false));
        c.require(AudioUnitInitialize(u), "AudioUnitInitialize");
        checkProperties(c, u);
        // The checks that follow get the unit back uninitialized.
        c.require(AudioUnitUninitialize(u), "AudioUnitUninitialize");
    });
    // Four runs, one per combination of the two choices.
    for (bool inPlace : {true, false})
        for (bool hostBuffers : {true, false})
            run(std::string("render ") + (inPlace ? "in place" : "out of place") + " into " +
                    (hostBuffers ? "the host's buffers" : "the unit's buffers"),
                [&](Check& c) { checkRender(c, u, inPlace, hostBuffers); });
    run("render limits", [&](Check& c) { checkRenderLimits(c, u); });
    run("bypass", [&](Check& c) { checkBypass(c, u); });
    run("reset", [&](Check& c) { checkReset(c, u); });
    run("tail and latency", [&](Check& c) { checkTailAndLatency(c, u); });
    run("scheduled parameter changes", [&](Check& c) { checkScheduledParameters(c, u); });
    run("property listeners", [&](Check& c) { checkPropertyListeners(c, u); });
    run("render notifications", [&](Check& c) { checkRenderNotifications(c, u); });
    // Takes the component rather than the open unit, because it opens instances of its own.
    run("preset round trip", [&](Check& c) { checkPresets(c, subject); });
    run(std::to_string(kInstancesAtOnce) + " instances at once",
        [&](Check& c) { checkManyInstances(c, subject, kInstancesAtOnce); });
    run("editor view", [&](Check& c) { checkView(c, u); });
    // Last, as u is no longer usable afterwards. Closing explicitly turns the status into a check,
    // where a destructor could not report it.
    run("close", [&](Check& c) { c.expectNoErr(unit.close(), "AudioComponentInstanceDispose"); });
}

} // namespace

// Answers 0 for help or a PASS, 1 for a FAIL and 2 for arguments it cannot use. Usage errors are
// found before a bundle is registered.
int runValidate(const std::vector<std::string>& args) {
    std::string bundlePath = defaultUnitBundle();
    bool sawBundle = false;
    for (const std::string& a : args) {
        // Acts as soon as it is reached, so the result depends on the order: an unknown option
        // before --help still ends with status 2.
        if (a == "--help" || a == "-h") {
            StandardOutput::write(kUsage);
            StandardOutput::write(
                "Opens the unit through its factory function and through its older component entry point,\n"
                "and checks each: properties, parameters, formats, rendering, bypass, reset, presets, many\n"
                "instances and the editor view. One line per check, then PASS or FAIL.\n");
            return 0;
        }
        // After a first bundle, any further argument except the help options ends here, and
        // sawBundle picks the message: "a b" complains about "b" as a second bundle.
        if ((a.starts_with("-") && !findOptionSpec(kValidateOptionSpecs, a)) || sawBundle) {
            std::fprintf(stderr, "quillane: validate: %s \"%s\"\n%s",
                         sawBundle ? "one bundle only, not also" : "unknown option", a.c_str(), kUsage);
            return 2;
        }
        // An empty argument has no leading dash and so gets past the option test; it would
        // otherwise replace the default path with nothing.
        if (a.empty()) {
            std::fprintf(stderr, "quillane: validate: the bundle name is empty\n%s", kUsage);
            return 2;
        }
        bundlePath = a;
        sawBundle = true;
    }
    Report report(stdout);
    // Both routes run even if the first fails, and they share one report, so a fault in either
    // makes the final line FAIL.
    for (const Route& route : kRoutes)
        validateRoute(report, bundlePath, route);
    return report.finish();
}
