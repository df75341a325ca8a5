// SPDX-License-Identifier: MIT
// One run's temperament file. A scale named as an existing temperament takes its place for the run, so
// that the name selects what the file says. [main-thread]
#include "host/engine/RunTemperament.h"

#include "host/engine/UserTemperaments.h"
#include "host/scala/ScalaError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

// Writes the effective temperaments plus the scale to a fresh folder, and makes that folder the
// override only once the file is complete. The destructor goes the other way, switching the
// override back before deleting, so that it does not name a removed folder.
RunTemperament::RunTemperament(const ScalaScale& scale, const std::string& unitBundle) : name_(scale.name) {
    TemperamentList list = temperaments::effective(unitBundle);
    list.replaceOrAdd(temperaments::entryOf(scale));
    // Counted after the scale went in: a full list still takes a scale that replaces an entry of
    // its name.
    if (list.entries().size() > TemperamentList::kMaxEntries)
        throw ScalaError(temperaments::userFile(), 0,
                         "no room for \"" + name_ + "\": the tuning menu holds " +
                             std::to_string(TemperamentList::kMaxEntries) +
                             " temperaments already (quillane temperaments remove NAME makes room)");
    // mkdtemp() overwrites the six X's in this very string, which then holds the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillane-scala-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw ScalaError(pattern, 0, std::string("cannot make a temporary folder: ") + std::strerror(errno));
    folder_ = pattern;
    // No destructor runs for an object whose constructor throws, so the folder is removed here.
    try {
        list.write(folder_ + "/" + temperaments::kFileName, "This run's temperaments (--scala).");
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
    temperaments::useOverrideFolder(folder_);
}

RunTemperament::~RunTemperament() {
    temperaments::useOverrideFolder(temperaments::userFolder());
    removeFolder();
}

// Also runs in the destructor, so errors are dropped rather than thrown. A second call finds no
// folder, which is no error.
void RunTemperament::removeFolder() const {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}
