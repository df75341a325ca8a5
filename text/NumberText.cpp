// SPDX-License-Identifier: MIT
// [any-thread]
#include "NumberText.h"

#include <charconv>

namespace quillane::text {

namespace {

template <class F> std::string shortest(F value) {
    // The longest shortest form of a double ("-2.2250738585072014e-308") takes 24 characters.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

} // namespace

std::string shortestNumberText(double value) {
    return shortest(value);
}

std::string shortestNumberText(float value) {
    return shortest(value);
}

} // namespace quillane::text
