// SPDX-License-Identifier: MIT
// PropertyListReader: each element of Apple's XML property-list format as the object it stands for.
// [any-thread]: one reader per call.
#include "CoreFoundation/CFPropertyListReader.h"

#include "CoreFoundation/CFBase64.h"
#include "CoreFoundation/CFRuntime.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qcf {

// Builds the objects of a property list by walking a tree that was parsed when the reader was
// constructed. Values are made by recursion: readValue picks a reader by element name, and the
// dictionary and array readers step through their children with a Cursor and call readValue again.
// A shared flag, failed_, records the first fault and its message; a null result or a false step
// is to be read together with it. Each object made on the way is released if a later fault spoils
// the document. The root may be a plist element or a bare value.
CFPropertyListRef PropertyListReader::readDocument() {
    Cursor top{XmlTree::kDocument};
    std::size_t root = 0;
    // False here means either a recorded fault or a document without elements; only the second
    // still needs a message.
    if (!nextElement(top, root)) return failed_ ? nullptr : fail(1, "there is no property list in the data");
    CFPropertyListRef result = nullptr;
    if (tree_.node(root).text == "plist") {
        Cursor inPlist{root};
        std::size_t value = 0;
        if (!nextElement(inPlist, value))
            return failed_ ? nullptr : fail(tree_.node(root).endLine, "the <plist> is empty");
        result = readValue(value, 1);
        if (result == nullptr) return nullptr;
        std::size_t another = 0;
        // This step also runs when all is well: it is what finds a second object, stray text or a
        // missing end tag after the value. The finished result must then be released.
        if (nextElement(inPlist, another)) {
            CFRelease(result);
            return fail(tree_.node(another).line, "the <plist> holds more than one object");
        }
        if (failed_) {
            CFRelease(result);
            return nullptr;
        }
    } else {
        result = readValue(root, 1);
        if (result == nullptr) return nullptr;
    }
    // After the root only comments and white space may follow.
    std::size_t another = 0;
    if (nextElement(top, another) || failed_) {
        CFRelease(result);
        return failed_ ? nullptr : fail(tree_.node(another).line, "more than one object at the top level");
    }
    return result;
}

// Comments on the three ways to get false matter to callers: the children ran out in a closed
// parent (failed_ stays unset), stray text was met, or the parent was never closed (both set
// failed_). White space is skipped, and the cursor moves past whatever it looks at, so the next
// call continues behind it.
bool PropertyListReader::nextElement(Cursor& at, std::size_t& element) {
    const XmlTree::Node& parent = tree_.node(at.parent);
    while (at.next < parent.children.size()) {
        const std::size_t child = parent.children[at.next++];
        const XmlTree::Node& n = tree_.node(child);
        if (n.element) {
            element = child;
            return true;
        }
        const std::string_view text = trimmed(n.text);
        if (text.empty()) continue;
        // The line of the text itself, past the line ends before it.
        const std::string_view before(n.text.data(), static_cast<std::size_t>(text.data() - n.text.data()));
        const auto lineEnds = static_cast<XML_Size>(std::count(before.begin(), before.end(), '\n'));
        fail(n.line + lineEnds, "unexpected text \"" + std::string(leading(text, 20)) + "\"");
        return false;
    }
    if (!parent.closed) brokenOff();
    return false;
}

// Prefers the parser's own message and falls back to a general one when there is none.
void PropertyListReader::brokenOff() {
    fail(tree_.errorLine(), tree_.error().empty() ? "the data ends inside an element" : tree_.error());
}

// Keeps the first fault only, so an outer level may call it again without hiding the precise inner
// message. The nullptr_t result lets callers return it directly as their null object.
std::nullptr_t PropertyListReader::fail(XML_Size line, const std::string& what) {
    if (!failed_) {
        failed_ = true;
        message_ = "XML property list, line " + std::to_string(line) + ": " + what;
    }
    return nullptr;
}

// The text can be spread over several child nodes, which are joined in order and left untrimmed. A
// child element is reported before a missing end tag.
bool PropertyListReader::leafText(std::size_t element, std::string& out) {
    const XmlTree::Node& leaf = tree_.node(element);
    out.clear();
    for (std::size_t child : leaf.children) {
        const XmlTree::Node& n = tree_.node(child);
        if (n.element) {
            fail(n.line, "<" + leaf.text + "> holds the element <" + n.text + ">, where only text belongs");
            return false;
        }
        out += n.text;
    }
    if (!leaf.closed) {
        brokenOff();
        return false;
    }
    return true;
}

std::string_view PropertyListReader::trimmed(std::string_view s) {
    while (!s.empty() && std::strchr(" \t\r\n", s.front()) != nullptr)
        s.remove_prefix(1);
    while (!s.empty() && std::strchr(" \t\r\n", s.back()) != nullptr)
        s.remove_suffix(1);
    return s;
}

std::string_view PropertyListReader::leading(std::string_view s, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count && end < s.size(); ++i) {
        ++end;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along with its
        // first byte: for "é" (C3 A9) one count covers two bytes.
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            ++end;
    }
    return s.substr(0, end);
}

// Returns an object the caller must release, or null after a fault. The outermost value has depth
// 1, so 256 nested values pass and the 257th is refused before recursion goes further.
CFPropertyListRef PropertyListReader::readValue(std::size_t element, int depth) {
    const XmlTree::Node& n = tree_.node(element);
    if (depth > kMaxPropertyListDepth)
        return fail(n.line, "nested more than " + std::to_string(kMaxPropertyListDepth) + " levels deep");
    const std::string& name = n.text;
    std::string text;
    if (name == "dict") return readDictionary(element, depth);
    if (name == "array") return readArray(element, depth);
    // A string keeps its surrounding white space, while numbers are trimmed before they are
    // parsed.
    if (name == "string") return leafText(element, text) ? qcf::makeString(std::move(text)) : nullptr;
    if (name == "integer") return leafText(element, text) ? readInteger(n.endLine, trimmed(text)) : nullptr;
    if (name == "real") return leafText(element, text) ? readReal(n.endLine, trimmed(text)) : nullptr;
    if (name == "true" || name == "false") {
        if (!leafText(element, text)) return nullptr;
        // White space between the tags is tolerated; any other text is a fault.
        if (!trimmed(text).empty()) return fail(n.endLine, "<" + name + "/> must be empty");
        return name == "true" ? kCFBooleanTrue : kCFBooleanFalse;
    }
    if (name == "data") {
        std::vector<UInt8> bytes;
        if (!leafText(element, text)) return nullptr;
        if (!decodeBase64(text, bytes)) return fail(n.endLine, "<data> is not base64");
        return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    }
    if (name == "key") return fail(n.line, "<key> outside a <dict>");
    if (name == "date") return fail(n.line, "<date> values are not supported");
    return fail(n.line, "unknown element <" + name + ">");
}

// Takes children in pairs, a key and then its value, from one cursor. Faults inside the loop
// mostly just break out, and the check of failed_ after it decides between the finished dictionary
// and null.
CFPropertyListRef PropertyListReader::readDictionary(std::size_t element, int depth) {
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    Cursor at{element};
    std::size_t key = 0;
    while (nextElement(at, key)) {
        const XmlTree::Node& k = tree_.node(key);
        if (k.text != "key") {
            CFRelease(dict);
            return fail(k.line, "<dict> holds <" + k.text + "> where a <key> belongs");
        }
        std::string keyText;
        if (!leafText(key, keyText)) break;
        std::size_t valueElement = 0;
        if (!nextElement(at, valueElement)) {
            // If nextElement already recorded a fault, that one stands; otherwise the dictionary
            // simply ended after a key.
            if (!failed_) fail(k.line, "<key>" + keyText + "</key> has no value");
            break;
        }
        CFPropertyListRef value = readValue(valueElement, depth + 1);
        if (value == nullptr) break;
        // keyText is moved from only here, after the message above that may need it. A repeated
        // key replaces the earlier value.
        CFStringRef keyString = qcf::makeString(std::move(keyText));
        CFDictionarySetValue(dict, keyString, value);
        CFRelease(keyString);
        CFRelease(value);
    }
    if (failed_) {
        CFRelease(dict);
        return nullptr;
    }
    return dict;
}

CFPropertyListRef PropertyListReader::readArray(std::size_t element, int depth) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    Cursor at{element};
    std::size_t item = 0;
    while (nextElement(at, item)) {
        CFPropertyListRef value = readValue(item, depth + 1);
        if (value == nullptr) break;
        CFArrayAppendValue(array, value);
        CFRelease(value);
    }
    // The loop ends the same way at the array's end and on a fault, so failed_ tells them apart.
    if (failed_) {
        CFRelease(array);
        return nullptr;
    }
    return array;
}

// The sign and a 0x prefix are taken off by hand, as from_chars handles neither for an unsigned
// magnitude: "-0x10" becomes base 16, digits "10", value -16. A bare "0x" is too short for the
// prefix test and fails because parsing stops at the x.
CFPropertyListRef PropertyListReader::readInteger(XML_Size line, std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    UInt64 magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // Checked before the range, so overlong digits followed by junk are reported as malformed. On
    // overflow from_chars still moves end past all the digits.
    if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
        return fail(line, "<integer> holds \"" + std::string(text) + "\"");
    constexpr UInt64 kMaxPositive = static_cast<UInt64>(INT64_MAX);
    // A negative number may be one larger in magnitude: 9223372036854775808 passes only with a
    // minus sign.
    if (ec == std::errc::result_out_of_range || magnitude > kMaxPositive + (negative ? 1 : 0))
        return fail(line, "<integer> " + std::string(text) + " is out of the 64-bit range");
    // Negating in unsigned arithmetic avoids signed overflow for the smallest value, whose
    // magnitude has no positive SInt64.
    SInt64 value = negative ? static_cast<SInt64>(0 - magnitude) : static_cast<SInt64>(magnitude);
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
}

CFPropertyListRef PropertyListReader::readReal(XML_Size line, std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    Float64 value = 0;
    std::string_view body = lower;
    bool negative = false;
    // from_chars rejects a leading plus, so the sign is removed here; a second sign, as in "+-5",
    // is refused below.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (body.empty() || body.front() == '+' || body.front() == '-' || ec == std::errc::invalid_argument ||
        end != body.data() + body.size())
        return fail(line, "<real> holds \"" + std::string(text) + "\"");
    // from_chars leaves value unchanged when out of range, whereas strtod gives infinity for 1e400
    // and zero or a tiny value for 1e-400.
    if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(body).c_str(), nullptr);
    // Applied last, so "-0" keeps its sign as negative zero.
    if (negative) value = -value;
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
}

} // namespace qcf
