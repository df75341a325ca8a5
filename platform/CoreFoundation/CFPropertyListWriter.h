// SPDX-License-Identifier: MIT
// PropertyListWriter: a property list as Apple lays out its XML format (tabs, sorted keys), or why it
// cannot be written. [any-thread]: one writer per call.
#pragma once

#include "CoreFoundation/CoreFoundation.h"

#include <string>
#include <vector>

// The records behind the references (CFRuntime.h).
struct __CFArray;
struct __CFDictionary;

namespace qcf {

class PropertyListWriter {
  public:
    bool write(CFPropertyListRef root);
    const std::string& text() const { return out_; }
    const std::string& message() const { return message_; }

  private:
    bool fail(const std::string& what);

    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    // Escapes the markup characters; carriage returns as references, since readers turn raw ones into line
    // feeds. Other control characters and U+FFFE/U+FFFF have no form in XML 1.0.
    bool appendEscaped(const std::string& text);

    bool writeString(const char* tag, const std::string& text, int depth);

    void writeLeaf(const char* tag, const std::string& text, int depth);

    static std::string realText(Float64 v);

    bool writeValue(CFPropertyListRef value, int depth);
    // Base64 in lines of 76 characters, each indented as the element.
    void writeData(const std::vector<UInt8>& bytes, int depth);
    bool writeArray(const __CFArray* array, int depth);
    // Keys in sorted order, as Apple's writer puts them; a key that is no string cannot be written.
    bool writeDictionary(const __CFDictionary* dictionary, int depth);

    std::string out_;
    std::string message_;
};

} // namespace qcf
