// SPDX-License-Identifier: MIT
// PropertyListWriter: each property-list object as its XML element. [any-thread]: one writer per call.
#include "CoreFoundation/CFPropertyListWriter.h"

#include "CoreFoundation/CFBase64.h"
#include "CoreFoundation/CFPropertyListDepth.h"
#include "CoreFoundation/CFRuntime.h"
#include "text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qcf {

// Appends the XML for an object tree to out_, between a fixed header and the closing tag.
// writeValue chooses the form by type ID, and arrays and dictionaries call it again one level
// deeper, the depth also setting the indentation. Functions that can fail return false, which
// stops the walk at once with the reason in message_. After a failure out_ holds a partial
// document, so the text is usable only when the result is true.
bool PropertyListWriter::write(CFPropertyListRef root) {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n";
    if (!writeValue(root, 0)) return false;
    out_ += "</plist>\n";
    return true;
}

// The constant false lets callers record the reason and leave in one statement.
bool PropertyListWriter::fail(const std::string& what) {
    message_ = "cannot write an XML property list: " + what;
    return false;
}

// Works byte by byte; multi-byte UTF-8 passes through unchanged. What was appended before a fault
// stays in out_.
bool PropertyListWriter::appendEscaped(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out_ += "&amp;";
            continue;
        case '<':
            out_ += "&lt;";
            continue;
        case '>':
            out_ += "&gt;";
            continue;
        case '\r':
            // XML parsers turn a literal carriage return into a line feed, so "a\r\nb" would
            // otherwise read back as "a\nb".
            out_ += "&#13;";
            continue;
        case '\t':
        case '\n':
            out_ += static_cast<char>(c);
            continue;
        default:
            break;
        }
        // XML 1.0 has no way to hold these characters, not even as a numeric reference, so they
        // are refused rather than escaped.
        if (c < 0x20) return fail("a string holds the control character " + std::to_string(c));
        // In UTF-8 the two are EF BF BE and EF BF BF, hence the test on three bytes.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            static_cast<unsigned char>(text[i + 2]) >= 0xBE)
            return fail("a string holds U+FFFE or U+FFFF");
        out_ += static_cast<char>(c);
    }
    return true;
}

bool PropertyListWriter::writeString(const char* tag, const std::string& text, int depth) {
    indent(depth);
    out_ += '<';
    out_ += tag;
    out_ += '>';
    if (!appendEscaped(text)) return false;
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
    return true;
}

// Inserts text without escaping, so callers must pass text free of markup characters, as number
// texts are.
void PropertyListWriter::writeLeaf(const char* tag, const std::string& text, int depth) {
    indent(depth);
    out_ += std::string("<") + tag + ">" + text + "</" + tag + ">\n";
}

// readReal accepts these spellings: it strips the sign and from_chars knows "infinity" and "nan".
std::string PropertyListWriter::realText(Float64 v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
    return quillane::text::shortestNumberText(v); // reads back exactly
}

// The outermost value has depth 0. Each call that succeeds leaves out_ at the start of a new line,
// which the next indent relies on.
bool PropertyListWriter::writeValue(CFPropertyListRef value, int depth) {
    if (depth > kMaxPropertyListDepth)
        return fail("nested more than " + std::to_string(kMaxPropertyListDepth) + " levels deep");
    switch (CFGetTypeID(value)) {
    case qcf::kStringType:
        return writeString("string", qcf::stringText(static_cast<CFStringRef>(value)), depth);
    case qcf::kNumberType: {
        // kind_ is not written, so an 8-bit 7 comes back from the reader as a 64-bit integer.
        auto* n = static_cast<const __CFNumber*>(value);
        if (n->isFloat_)
            writeLeaf("real", realText(n->real_), depth);
        else
            writeLeaf("integer", std::to_string(n->integer_), depth);
        return true;
    }
    case qcf::kBooleanType:
        indent(depth);
        out_ += CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "<true/>\n" : "<false/>\n";
        return true;
    case qcf::kDataType:
        writeData(static_cast<const __CFData*>(value)->bytes_, depth);
        return true;
    case qcf::kArrayType:
        return writeArray(static_cast<const __CFArray*>(value), depth);
    case qcf::kDictionaryType:
        return writeDictionary(static_cast<const __CFDictionary*>(value), depth);
    case qcf::kNotAnObject:
        return fail("a value is null");
    default: {
        // The description is owned here and is released only after its text has gone into the
        // message.
        CFStringRef description = CFCopyDescription(value);
        bool ok = fail("\"" + qcf::stringText(description) + "\" is not a property-list object");
        CFRelease(description);
        return ok;
    }
    }
}

void PropertyListWriter::writeData(const std::vector<UInt8>& bytes, int depth) {
    std::string encoded = encodeBase64(bytes);
    indent(depth);
    out_ += "<data>\n";
    // 100 bytes encode to 136 characters, giving lines of 76 and 60; empty data gives just the two
    // tags.
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        indent(depth);
        out_ += encoded.substr(i, 76);
        out_ += '\n';
    }
    indent(depth);
    out_ += "</data>\n";
}

bool PropertyListWriter::writeArray(const __CFArray* a, int depth) {
    indent(depth);
    if (a->values_.empty()) {
        out_ += "<array/>\n";
        return true;
    }
    out_ += "<array>\n";
    for (const void* v : a->values_)
        if (!writeValue(v, depth + 1)) return false;
    indent(depth);
    out_ += "</array>\n";
    return true;
}

bool PropertyListWriter::writeDictionary(const __CFDictionary* d, int depth) {
    indent(depth);
    if (d->entries_.empty()) {
        out_ += "<dict/>\n";
        return true;
    }
    // Pointers into entries_ are sorted instead of the entries, so the dictionary keeps its own
    // order and must not change meanwhile. All keys are checked before the opening tag is written.
    std::vector<const __CFDictionary::Entry*> sorted;
    for (const auto& e : d->entries_) {
        if (CFGetTypeID(e.key) != qcf::kStringType) return fail("a dictionary key is not a string");
        sorted.push_back(&e);
    }
    // Sorting makes the output independent of insertion order. The comparison is by byte, so "B"
    // comes before "a".
    std::sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) {
        return qcf::stringText(static_cast<CFStringRef>(x->key)) <
               qcf::stringText(static_cast<CFStringRef>(y->key));
    });
    out_ += "<dict>\n";
    for (auto* e : sorted) {
        if (!writeString("key", qcf::stringText(static_cast<CFStringRef>(e->key)), depth + 1)) return false;
        if (!writeValue(e->value, depth + 1)) return false;
    }
    indent(depth);
    out_ += "</dict>\n";
    return true;
}

} // namespace qcf
