// SPDX-License-Identifier: MIT
// PropertyListReader: the walk over an XML document's tree that makes the property list's objects, and the
// message, with its line, of the first fault. [any-thread]: one reader per call.
#pragma once

#include "CoreFoundation/CFXmlTree.h"
#include "CoreFoundation/CoreFoundation.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qcf {

class PropertyListReader {
  public:
    explicit PropertyListReader(std::string_view bytes) : tree_(bytes) {}

    CFPropertyListRef readDocument();

    const std::string& message() const { return message_; }

  private:
    struct Cursor {
        std::size_t parent;
        std::size_t next = 0; // index into the parent's children
    };

    // Steps to the next element inside the cursor's parent. False at the parent's end, and false with
    // failed_ set on text that is not white space or where the document broke off.
    bool nextElement(Cursor& at, std::size_t& element);

    void brokenOff();

    std::nullptr_t fail(XML_Size line, const std::string& what);

    // The text of a leaf element, or false (failed) when it holds an element or is malformed.
    bool leafText(std::size_t element, std::string& out);

    static std::string_view trimmed(std::string_view s);

    // The first count characters of UTF-8 text, never splitting one.
    static std::string_view leading(std::string_view s, int count);

    CFPropertyListRef readValue(std::size_t element, int depth);

    CFPropertyListRef readDictionary(std::size_t element, int depth);

    CFPropertyListRef readArray(std::size_t element, int depth);

    CFPropertyListRef readInteger(XML_Size line, std::string_view text);

    CFPropertyListRef readReal(XML_Size line, std::string_view text);

    XmlTree tree_;
    bool failed_ = false;
    std::string message_;
};

} // namespace qcf
