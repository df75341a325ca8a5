// SPDX-License-Identifier: MIT
// The program's layout, read from the main bundle's location (the program's own folder) once, on first use.
// The relative paths come from the build (host/engine/CMakeLists.txt). [any-thread]
#include "host/engine/ProgramLayout.h"

#include "CoreFoundation/CFRef.h"

#include <filesystem>

std::string programFolder() {
    const CFRef<CFURLRef> url(CFBundleCopyBundleURL(CFBundleGetMainBundle()));
    char path[4096];
    if (!url ||
        !CFURLGetFileSystemRepresentation(url.get(), true, reinterpret_cast<UInt8*>(path), sizeof path))
        return "/";
    return path;
}

const ProgramLayout& programLayout() {
    static const ProgramLayout layout = [] {
        const std::string folder = programFolder() + "/";
        std::error_code ec;
        if (std::filesystem::is_directory(folder + QUILLANE_INSTALLED_LIBRARIES, ec))
            return ProgramLayout{folder + QUILLANE_INSTALLED_LIBRARIES "/" QUILLANE_HOST_COMMANDS_NAME,
                                 folder + QUILLANE_INSTALLED_LIBRARIES "/" QUILLANE_UNIT_BUNDLE_NAME,
                                 folder + QUILLANE_INSTALLED_LIBRARIES "/" QUILLANE_REPORT_PICTURES_NAME};
        return ProgramLayout{folder + QUILLANE_BUILD_LIBRARIES "/" QUILLANE_HOST_COMMANDS_NAME,
                             folder + QUILLANE_BUILD_UNIT_BUNDLE,
                             folder + QUILLANE_BUILD_LIBRARIES "/" QUILLANE_REPORT_PICTURES_NAME};
    }();
    return layout;
}
