// SPDX-License-Identifier: MIT
// UTF-16 as bytes, the form of the view's temperament file: a byte-order mark picks the order on reading,
// and writing puts one first. [any-thread]
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillane::text {

// The code units of UTF-16 bytes: a mark (FE FF or FF FE) picks the order and is dropped, bytes without one
// are big-endian. Nothing for an odd number of bytes; surrogates are not checked (isValidUtf16 does).
std::optional<std::u16string> utf16FromBytes(std::string_view bytes);

// UTF-8 text as little-endian UTF-16 with its mark, the order the shipped file is built in; nothing when the
// text is no UTF-8, so that no reader is ever handed a letter the writer guessed.
std::optional<std::string> utf16BytesWithMark(std::string_view utf8);

} // namespace quillane::text
