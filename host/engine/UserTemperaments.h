// SPDX-License-Identifier: MIT
// Where the view's temperaments come from: the file shipped in the view bundle, or the user's own copy of
// it with their imported temperaments after the shipped ones ($XDG_DATA_HOME/quillane/Temperaments.txt,
// ~/.local/share by default). The host names that folder to the platform layer as the view bundle's
// resource override, so the view reads the user's file in place of the shipped one without knowing.
// [main-thread]
#pragma once

#include "host/scala/ScalaScale.h"
#include "host/scala/TemperamentList.h"

#include <string>
#include <vector>

namespace temperaments {

// The view bundle's identifier, which its resource override is set for.
inline constexpr const char* kViewBundleIdentifier = "org.quillane.QuillaneCocoaUI";
inline constexpr const char* kFileName = "Temperaments.txt";

// $XDG_DATA_HOME/quillane (an absolute XDG_DATA_HOME only, as the XDG rules say), else
// HOME/.local/share/quillane with HOME from the environment when it is absolute, else from the password
// database; empty when neither names a home folder (then there is no user file).
std::string userFolder();
// The file in that folder; ScalaError when there is no folder, for the commands that write it.
std::string userFile();
// The view bundle's own file, inside the unit bundle.
std::string shippedFile(const std::string& unitBundle);

// Makes the platform's resource lookup of the view bundle take Temperaments.txt from this folder first, and
// nothing else: the layout and images are always the installed view's (empty: no folder).
void useOverrideFolder(const std::string& folder);

// What the view reads: the user's file where there is one, else the shipped one. ScalaError naming the
// file when it cannot be read.
TemperamentList effective(const std::string& unitBundle);

// The user's file, where there is one, as the view will read it: ScalaError naming the file and line when
// it is damaged (the view would fall back to a single temperament) or holds more than 31.
void checkUserFile();

// The scale as an entry of the view's text, named by its description.
TemperamentEntry entryOf(const ScalaScale& scale);

// Checks every file first, then adds them all to the user's file (made from the shipped one when there is
// none yet) in one atomic write. Returns the names added. ScalaError when a file is bad, a name is taken
// or the menu would hold more than 31.
std::vector<std::string> importScales(const std::vector<std::string>& files, const std::string& unitBundle);
// Takes an imported temperament out of the user's file; the file goes when no imported one is left.
// Returns the name as it was written. ScalaError for a name that is not imported (or is shipped).
std::string removeImported(const std::string& name, const std::string& unitBundle);

} // namespace temperaments
