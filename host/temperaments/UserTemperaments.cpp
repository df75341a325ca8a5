// SPDX-License-Identifier: MIT
// The user's temperament file: the shipped entries as the installed view has them, then the user's own. An
// entry the shipped file does not hold is the user's; rewriting the file takes the shipped ones afresh, so
// an updated view brings its corrections to the user's copy at the next import or removal. [main-thread]
#include "host/temperaments/UserTemperaments.h"

#include "CoreFoundation/CFRef.h"
#include "host/temperaments/ScalaError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace temperaments {

namespace {

const char* const kUserComment =
    "The tuner's temperaments: the ones shipped with the view, then the ones imported with "
    "\"quillane temperaments import\".";

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The user's file as shipped entries, then the user's own (any entry the shipped file lacks).
TemperamentList rebuilt(const TemperamentList& shipped, const TemperamentList& user) {
    TemperamentList out = shipped;
    for (const TemperamentEntry& e : user.entries())
        if (!shipped.find(e.name)) out.add(e);
    return out;
}

void checkRoom(const TemperamentList& list, const std::string& file) {
    if (list.entries().size() > TemperamentList::kMaxEntries)
        throw ScalaError(
            file, 0,
            "too many temperaments: the tuning menu would hold " + std::to_string(list.entries().size()) +
                " temperaments, and the tuning parameter reaches 31 (quillane temperaments remove "
                "NAME makes room)");
}

} // namespace

std::string userFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/quillane";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/quillane";
}

std::string userFile() {
    return userFolder() + "/" + kFileName;
}

std::string shippedFile(const std::string& unitBundle) {
    return unitBundle + "/Contents/Resources/QuillaneCocoaUI.bundle/Contents/Resources/" + kFileName;
}

void useOverrideFolder(const std::string& folder) {
    // An empty folder makes no URL, which takes the override away.
    CFBundleSetResourceOverrideURL(makeCFString(kViewBundleIdentifier).get(), makeCFString(kFileName).get(),
                                   makeFileURL(folder, true).get());
}

TemperamentList effective(const std::string& unitBundle) {
    const std::string user = userFile();
    return TemperamentList::read(fileExists(user) ? user : shippedFile(unitBundle));
}

void checkUserFile() {
    const std::string path = userFile();
    if (fileExists(path)) checkRoom(TemperamentList::read(path), path);
}

TemperamentEntry entryOf(const ScalaScale& scale) {
    return {scale.name, scale.temperamentValues()};
}

std::vector<std::string> importScales(const std::vector<std::string>& files, const std::string& unitBundle) {
    const TemperamentList shipped = TemperamentList::read(shippedFile(unitBundle));
    const std::string path = userFile();
    TemperamentList list =
        rebuilt(shipped, fileExists(path) ? TemperamentList::read(path) : TemperamentList());
    std::vector<std::string> added;
    for (const std::string& file : files) {
        const ScalaScale scale = ScalaScale::read(file);
        if (const TemperamentEntry* taken = list.find(scale.name))
            throw ScalaError(file, 0,
                             "the tuning menu already holds a temperament named \"" + taken->name + "\"" +
                                 (shipped.find(scale.name) ? " (a shipped one)" : "") +
                                 "; change the scale's description line, or remove the other first");
        list.add(entryOf(scale));
        checkRoom(list, file);
        added.push_back(scale.name);
    }
    std::error_code ec;
    std::filesystem::create_directories(userFolder(), ec);
    if (ec) throw ScalaError(userFolder(), 0, "cannot be made: " + ec.message());
    list.write(path, kUserComment);
    return added;
}

std::string removeImported(const std::string& name, const std::string& unitBundle) {
    const TemperamentList shipped = TemperamentList::read(shippedFile(unitBundle));
    const std::string path = userFile();
    if (const TemperamentEntry* own = shipped.find(name))
        throw ScalaError(path, 0,
                         "\"" + own->name +
                             "\" is shipped with the tuner; only imported temperaments can "
                             "be removed");
    if (!fileExists(path))
        throw ScalaError(path, 0, "no imported temperament named \"" + name + "\" (none is imported)");
    TemperamentList list = rebuilt(shipped, TemperamentList::read(path));
    const TemperamentEntry* entry = list.find(name);
    if (!entry) throw ScalaError(path, 0, "no imported temperament named \"" + name + "\"");
    const std::string removed = entry->name;
    list.remove(name);
    if (list.entries().size() == shipped.entries().size()) {
        // Nothing of the user's is left: the shipped file applies again, with whatever a later version
        // brings.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw ScalaError(path, 0, std::string("cannot be removed: ") + std::strerror(errno));
    } else {
        list.write(path, kUserComment);
    }
    return removed;
}

} // namespace temperaments
