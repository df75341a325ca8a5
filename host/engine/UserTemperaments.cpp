// SPDX-License-Identifier: MIT
// The user's temperament file: the shipped entries as the installed view has them, then the user's own. An
// entry the shipped file does not hold is the user's; rewriting the file takes the shipped ones afresh, so
// an updated view brings its corrections to the user's copy at the next import or removal. [main-thread]
#include "host/engine/UserTemperaments.h"

#include "CoreFoundation/CFRef.h"
#include "core/Temperaments.h"
#include "host/scala/ScalaError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
        throw ScalaError(file, 0,
                         "too many temperaments: the tuning menu would hold " +
                             std::to_string(list.entries().size()) +
                             " temperaments, and the tuning parameter reaches " +
                             std::to_string(TemperamentList::kMaxEntries) +
                             " (quillane temperaments remove NAME makes room)");
}

// The user's file as the view reads it (UTF-16; big-endian without a byte-order mark), which the host's
// reader, taking UTF-8 too, would pass: a text editor's re-save as UTF-8 would leave the view with its
// single fallback temperament and no word said.
void checkViewReads(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<std::u16string> text = quillane::Temperaments::decodeResource(bytes);
    if (text && quillane::Temperaments::parse(*text)) return;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        throw ScalaError(path, 0, "the view reads no dictionary of temperaments in it");
    throw ScalaError(path, 0,
                     "saved as UTF-8 (or another 8-bit encoding), and the view reads this file only as "
                     "UTF-16: save it as UTF-16 (an import or a removal writes it so)");
}

// An exclusive lock on the user's file for one change, from reading it to renaming the new one over it: two
// imports at once would otherwise each write their own addition over the other's. The lock is on a file
// of its own beside it, since the rename replaces the temperament file's inode; the system drops it when
// the process ends, however it ends.
class UserFileLock {
  public:
    explicit UserFileLock(const std::string& folder) {
        const std::string path = folder + "/." + kFileName + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw ScalaError(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
        int status;
        while ((status = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (status != 0) {
            const int error = errno;
            ::close(fd_);
            throw ScalaError(path, 0, std::string("cannot be locked: ") + std::strerror(error));
        }
    }
    ~UserFileLock() { ::close(fd_); }
    UserFileLock(const UserFileLock&) = delete;
    UserFileLock& operator=(const UserFileLock&) = delete;

  private:
    int fd_ = -1;
};

} // namespace

std::string userFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/quillane";
    // Without an absolute HOME (unset under some service managers and cron setups) the password database
    // names the home folder; a relative one would put the file wherever the program happens to start.
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h == '/') {
        home = h;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/share/quillane";
}

std::string userFile() {
    const std::string folder = userFolder();
    if (folder.empty())
        throw ScalaError("the user's temperament file", 0,
                         "no home folder to keep it in: HOME is not an absolute path and the password "
                         "database names none (set HOME or XDG_DATA_HOME)");
    return folder + "/" + kFileName;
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
    const std::string user = userFolder().empty() ? std::string() : userFile();
    return TemperamentList::read(!user.empty() && fileExists(user) ? user : shippedFile(unitBundle));
}

void checkUserFile() {
    if (userFolder().empty()) return; // no user file: the shipped one applies
    const std::string path = userFile();
    if (!fileExists(path)) return;
    checkRoom(TemperamentList::read(path), path);
    checkViewReads(path);
}

TemperamentEntry entryOf(const ScalaScale& scale) {
    return {scale.name, scale.temperamentValues()};
}

std::vector<std::string> importScales(const std::vector<std::string>& files, const std::string& unitBundle) {
    const TemperamentList shipped = TemperamentList::read(shippedFile(unitBundle));
    const std::string path = userFile();
    std::error_code ec;
    std::filesystem::create_directories(userFolder(), ec);
    if (ec) throw ScalaError(userFolder(), 0, "cannot be made: " + ec.message());
    // Read under the lock: what another import wrote before it was taken is kept.
    const UserFileLock lock(userFolder());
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
    const auto none = [&] {
        return ScalaError(path, 0, "no imported temperament named \"" + name + "\" (none is imported)");
    };
    if (!fileExists(path)) throw none();
    const UserFileLock lock(userFolder());
    if (!fileExists(path)) throw none(); // the last one went while this waited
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
