// SPDX-License-Identifier: MIT
// Base64, the text of a property list's <data>, both ways. [any-thread]: plain functions over their
// arguments.
#pragma once

#include "CoreFoundation/CoreFoundation.h"

#include <string>
#include <string_view>
#include <vector>

namespace qcf {

std::string encodeBase64(const std::vector<UInt8>& bytes);
// White space is skipped; anything else outside the alphabet, or padding in the middle, is an error.
bool decodeBase64(std::string_view text, std::vector<UInt8>& out);

} // namespace qcf
