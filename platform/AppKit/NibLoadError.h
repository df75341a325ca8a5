// SPDX-License-Identifier: MIT
// NibLoadError: why a layout cannot be loaded, with the line of the layout file it was found at; the
// reader, the builder and the loader throw it, and the loader prints "<file>:<line>: <what>". [main-thread]
#pragma once

#include <QtGlobal>

#include <string>

namespace ql::appkit {

struct NibLoadError {
    qint64 line; // 0 when no line of the file is to blame
    std::string what;
};

} // namespace ql::appkit
