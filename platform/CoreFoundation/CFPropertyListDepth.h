// SPDX-License-Identifier: MIT
// How deep the property-list walks (reading, writing, deep copying) go before they refuse. [any-thread]
#pragma once

namespace qcf {

// Deeper nesting is refused rather than risking the stack.
constexpr int kMaxPropertyListDepth = 256;

} // namespace qcf
