// SPDX-License-Identifier: MIT
// The case-insensitive order of names that the view's menu, its temperament files and the platform's
// strings share: ASCII letters fold to lower case, everything else compares by UTF-16 code unit, as the
// platform's strings are UTF-16. [any-thread]
#pragma once

#include <string_view>

namespace quillane::text {

// Negative, 0 or positive as UTF-8 text a sorts before, with or after b.
int compareIgnoringCase(std::string_view a, std::string_view b);
// Whether a and b are the same name but for the case of ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b);

} // namespace quillane::text
