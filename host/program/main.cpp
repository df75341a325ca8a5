// SPDX-License-Identifier: MIT
// The quillane program: names itself as the main bundle, picks a command (tune when none is given) and turns
// a failure into one line on stderr and a non-zero exit. [main-thread]
#include "CoreFoundation/CFRef.h"
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/engine/UserTemperaments.h"
#include "host/errors/HostError.h"
#include "host/errors/UsageError.h"
#include "text/ReplaceError.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

void printUsage(std::FILE* to) {
    std::fprintf(to, "usage: quillane [COMMAND] [OPTIONS]   (the command is tune when none is given)\n");
    for (const Command& c : commands())
        if (!c.hidden) std::fprintf(to, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
    std::fprintf(to, "settings (tune, listen, live, analyze, snapshot, report):\n%s", kSettingsUsage);
    std::fprintf(to, "\"quillane COMMAND --help\" tells more about one command.\n");
}

// Hosts on the home platform are bundles with an identifier; units and views may look at it.
void nameTheHost() {
    const CFRef<CFMutableDictionaryRef> info(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(info.get(), kCFBundleIdentifierKey, CFSTR("org.quillane.host"));
    CFDictionarySetValue(info.get(), kCFBundleNameKey, CFSTR("quillane"));
    CFDictionarySetValue(info.get(), kCFBundleVersionKey, CFSTR(QUILLANE_VERSION));
    CFBundleSetMainInfoDictionary(info.get());
}

} // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (EFBIG), which the writer reports, instead of killing the program
    // with a half-written file.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string name = "tune";
    if (!args.empty() && !args.front().starts_with("-")) {
        name = args.front();
        args.erase(args.begin());
    } else if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
        printUsage(stdout);
        try {
            StandardOutput::flush();
        } catch (const HostError& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (name == "__complete") {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        try {
            const int status = runComplete(args, commands());
            StandardOutput::flush();
            return status;
        } catch (const HostError& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
            return dynamic_cast<const UsageError*>(&e) ? 2 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillane: __complete failed: %s\n", e.what());
            return 1;
        }
    }
    if (const Command* command = findCommand(name); command != nullptr && !command->hidden) {
        const Command& c = *command;
        if (!c.showsWindow) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        nameTheHost();
        // The user's own temperament file, where there is one, takes the place of the view's shipped one.
        temperaments::useOverrideFolder(temperaments::userFolder());
        try {
            const int status = runCommand(c, args);
            StandardOutput::flush();
            return status;
        } catch (const UsageError& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
            return 2;
        } catch (const HostError& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
        } catch (const quillane::text::ReplaceError& e) {
            // An output named as the file being read is the command line's fault, like any usage error.
            std::fprintf(stderr, "quillane: %s\n", e.what());
            if (e.kind() == quillane::text::ReplaceError::Kind::IsTheInput) return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillane: %s failed: %s\n", c.name, e.what());
        }
        return 1;
    }
    std::fprintf(stderr, "quillane: unknown command \"%s\"\n", name.c_str());
    printUsage(stderr);
    return 2;
}
