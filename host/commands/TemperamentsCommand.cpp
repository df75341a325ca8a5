// SPDX-License-Identifier: MIT
// quillane temperaments: lists the temperaments the view's tuning menu offers, each with the cents its tool
// tip shows, read from the view itself; "import FILE.scl..." adds Scala scales to the user's temperament
// file and "remove NAME" takes one out again. [main-thread]
#include "host/cli/CommandOptions.h"
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/engine/UserTemperaments.h"
#include "host/errors/UsageError.h"
#include "host/scala/ScalaError.h"
#include "host/session/TunerHost.h"

#include <cstdio>

namespace {

// Splits the arguments into a unit path and plain words, and the first word picks the work: no
// word lists, "import" and "remove" change the user's file. The whole command line is read before
// anything runs, so --unit may stand before or after the action. Listing builds a TunerHost with a
// null source and walks the pop-up of its editor; the other two call the temperaments functions
// and build no host here.
const std::string kUsage =
    "usage: quillane temperaments [--unit PATH]\n"
    "       quillane temperaments import FILE.scl... [--unit PATH]\n"
    "       quillane temperaments remove NAME [--unit PATH]\n"
    "Lists the temperaments of the tuning menu with their cents from equal temperament (A = 0), as the\n"
    "view's tool tips show them; imports 12-note Scala scales into the user's temperament file, or removes\n"
    "an imported one. The user's file is $XDG_DATA_HOME/quillane/Temperaments.txt (default\n"
    "~/.local/share/quillane); the menu holds at most " +
    std::to_string(kMaxTuning) + " temperaments.\n";

int list(const std::string& unitPath) {
    // The files are checked first: a damaged user file is named here, where the view would only fall back.
    const TemperamentList shipped = TemperamentList::read(temperaments::shippedFile(unitPath));
    temperaments::checkUserFile();

    // Declared before the host and so destroyed after it: the pool is still in place while the
    // host is torn down.
    NSAutoreleasePool pool;
    HostOptions options;
    options.engine.unitPath = unitPath;
    TunerHost host(options, nullptr);
    // The cast gives null both for a missing object and for one of another class, so the one check
    // below covers both.
    auto* popUp = dynamic_cast<NSPopUpButton*>(host.editor().object("uiTuningPopUpButton"));
    if (!popUp) throw HostError("the view has no tuning menu");
    // Item 0 is tuning 0; item 1 is no temperament; item k from 2 on is tuning k - 1.
    for (NSInteger i = 0; i < popUp->numberOfItems(); ++i) {
        // Row 1 would print the number 0 a second time; without it rows 0, 2, 3 print as 0, 1, 2.
        if (i == 1) continue;
        NSMenuItem* item = popUp->itemAtIndex(i);
        NSString* title = popUp->itemTitleAtIndex(i);
        NSString* tip = item ? item->toolTip() : nullptr;
        const std::string name = title ? title->stdString() : std::string();
        // Told by title alone: a row from 2 on whose title the shipped list lacks is marked as
        // imported.
        const bool imported = i >= 2 && !shipped.find(name);
        // The string made from the tool tip lives until this whole statement ends, so its c_str()
        // holds during the call.
        StandardOutput::print(
            "%2d  %-30s  %s%s\n", static_cast<int>(i == 0 ? 0 : i - 1), name.c_str(),
            i == 0 ? "cents = (0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, "
                     "0.000, 0.000)"
                   : (tip ? tip->stdString().c_str() : ""),
            imported ? "  (imported)" : "");
    }
    return 0;
}

} // namespace

int runTemperaments(const std::vector<std::string>& args) {
    std::string unitPath = defaultUnitBundle();
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.starts_with("-") && a != "-" && !findOptionSpec(kTemperamentsOptionSpecs, a))
            throw UsageError("temperaments: unknown option \"" + a +
                             "\" (quillane temperaments --help lists the options)");
        if (a == "--help" || a == "-h") {
            StandardOutput::write(kUsage);
            return 0;
        }
        if (a == "--unit" || a.starts_with("--unit=")) {
            if (a == "--unit" && i + 1 >= args.size()) throw UsageError("--unit needs a value");
            // "--unit" consumes the next argument even if it begins with a dash; "--unit=/a/b" is
            // cut after its 7 leading characters, leaving "/a/b". The last one given wins.
            unitPath = a == "--unit" ? args[++i] : a.substr(7);
        } else if (a.starts_with("-") && a != "-") {
            throw UsageError("temperaments: unknown option \"" + a +
                             "\" (quillane temperaments --help lists the options)");
        } else {
            words.push_back(a);
        }
    }
    try {
        if (words.empty()) return list(unitPath);
        // A copy, since erase() moves the next word to the front: "import a.scl" leaves just
        // "a.scl" in words.
        const std::string action = words.front();
        words.erase(words.begin());
        if (action == "import") {
            if (words.empty()) throw UsageError("temperaments import needs one FILE.scl or more");
            // Printing starts once importScales() has returned, so if it throws, no scale is
            // reported as imported.
            for (const std::string& name : temperaments::importScales(words, unitPath))
                StandardOutput::print("imported \"%s\" into %s\n", name.c_str(),
                                      temperaments::userFile().c_str());
            return 0;
        }
        if (action == "remove") {
            // An unquoted name of two words arrives as two arguments and is refused here.
            if (words.size() != 1)
                throw UsageError("temperaments remove needs one NAME (quote a name with spaces)");
            const std::string removed = temperaments::removeImported(words.front(), unitPath);
            StandardOutput::print("removed \"%s\" from %s\n", removed.c_str(),
                                  temperaments::userFile().c_str());
            return 0;
        }
        throw UsageError("temperaments: unknown action \"" + action +
                         "\" (import FILE.scl... or remove NAME)");
    } catch (const ScalaError& e) {
        // Only the message is carried over.
        throw HostError(e.what());
    }
}
