// SPDX-License-Identifier: MIT
// The shortest text that reads back as the same number: "440", "499.9" for the Float32 499.9 (never
// "499.899994"), the form every message, listing and field of the program shows. [any-thread]
#pragma once

#include <string>

namespace quillane::text {

std::string shortestNumberText(double value);
std::string shortestNumberText(float value);

} // namespace quillane::text
