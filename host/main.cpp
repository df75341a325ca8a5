// SPDX-License-Identifier: MIT
// The quillane program: names itself as the main bundle, picks a command (info when none is given) and turns
// a failure into one line on stderr and a non-zero exit. [main-thread]
#include "host/Commands.h"
#include "host/HostEngine.h"

#include <cstdio>
#include <exception>
#include <iterator>

namespace {

const Command kCommands[] = {
    {"info", "[--unit PATH] [--legacy]",
     "open the unit, render 2 s of a 440 Hz tone through it and print what a host sees", runInfo},
};

void printUsage(std::FILE* to) {
    std::fprintf(to, "usage: quillane [COMMAND] [OPTIONS]   (the command is info when none is given)\n");
    for (const Command& c : kCommands)
        std::fprintf(to, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

// Hosts on the home platform are bundles with an identifier; units and views may look at it.
void nameTheHost() {
    CFMutableDictionaryRef info = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(info, kCFBundleIdentifierKey, CFSTR("org.quillane.host"));
    CFDictionarySetValue(info, kCFBundleNameKey, CFSTR("quillane"));
    CFDictionarySetValue(info, kCFBundleVersionKey, CFSTR(QUILLANE_VERSION));
    CFBundleSetMainInfoDictionary(info);
    CFRelease(info);
}

} // namespace

std::string defaultUnitBundle() {
    return QUILLANE_UNIT_BUNDLE;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string name = "info";
    if (!args.empty() && !args.front().starts_with("-")) {
        name = args.front();
        args.erase(args.begin());
    } else if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
        printUsage(stdout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        nameTheHost();
        try {
            return c.run(args);
        } catch (const HostError& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillane: %s failed: %s\n", c.name, e.what());
        }
        return 1;
    }
    std::fprintf(stderr, "quillane: unknown command \"%s\"\n", name.c_str());
    printUsage(stderr);
    return 2;
}
