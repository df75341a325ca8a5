// SPDX-License-Identifier: MIT
// Apple's XML property-list format, read (over expat) and written (by hand, as Apple lays it out:
// tabs, sorted keys). [any-thread]: each call works on its own data.
#include "CoreFoundation/CFRuntime.h"
#include "text/NumberText.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

namespace {

constexpr int kMaxDepth = 256; // deeper nesting is refused rather than risking the stack

// ---- Base64 ---------------------------------------------------------------------------------------------

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encodeBase64(const std::vector<UInt8>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
        out += kBase64[(chunk >> 18) & 63];
        out += kBase64[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
    }
    return out;
}

// White space is skipped; anything else outside the alphabet, or padding in the middle, is an error.
bool decodeBase64(std::string_view text, std::vector<UInt8>& out) {
    std::uint32_t chunk = 0;
    int bits = 0;
    bool padded = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        const char* at = std::strchr(kBase64, c);
        if (c == '\0' || at == nullptr || padded) return false;
        chunk = (chunk << 6) | static_cast<std::uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<UInt8>((chunk >> bits) & 0xFF));
        }
    }
    return true;
}

// ---- Reading --------------------------------------------------------------------------------------------

// The document as expat saw it: elements and runs of text in document order, each with its line. A tree is
// built first and walked after, so that the walk can recurse without holding the parser; nodes live in one
// vector (indices for children), so that neither building nor freeing recurses however deep the input is.
// When the input is malformed or over a limit, the tree holds what came before the fault, the nodes still
// open stay marked open, and the walk reports the fault where it reaches that point: a value before the
// fault is still judged first, as a streaming reader would.
class XmlTree {
  public:
    struct Node {
        bool element = false;
        bool closed = false;
        std::string text;     // an element's local name, or a run of text
        XML_Size line = 0;    // an element's start tag; where a run of text starts
        XML_Size endLine = 0; // an element's end tag
        std::vector<std::size_t> children;
    };

    static constexpr std::size_t kDocument = 0; // its children are the top-level elements

    explicit XmlTree(std::string_view bytes) : budget_(2 * bytes.size() + kTextAllowance) {
        nodes_.emplace_back();
        open_.push_back(kDocument);
        // Namespace processing, so that an element is known by its local name whatever its prefix.
        XML_Parser parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
        if (parser == nullptr) {
            error_ = "out of memory";
            return;
        }
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &XmlTree::onStart, &XmlTree::onEnd);
        XML_SetCharacterDataHandler(parser, &XmlTree::onText);
        XML_SetCommentHandler(parser, &XmlTree::onComment);
        XML_SetProcessingInstructionHandler(parser, &XmlTree::onInstruction);
        XML_SetEntityDeclHandler(parser, &XmlTree::onEntityDeclaration);
        XML_SetSkippedEntityHandler(parser, &XmlTree::onSkippedEntity);
        // The external document type (Apple's DTD on the web) is never fetched nor read: no parameter
        // entity parsing and no external entity handler.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

        std::size_t offset = 0;
        bool ok = true;
        do {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - offset, kChunk);
            const bool last = offset + chunk == bytes.size();
            ok = XML_Parse(parser, bytes.data() + offset, static_cast<int>(chunk), last) == XML_STATUS_OK;
            offset += chunk;
        } while (ok && offset < bytes.size());
        if (!ok && error_.empty()) {
            errorLine_ = XML_GetCurrentLineNumber(parser);
            const XML_Error code = XML_GetErrorCode(parser);
            if (code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH)
                error_ = kTooMuchText;
            else
                error_ = XML_ErrorString(code) != nullptr ? XML_ErrorString(code) : "malformed XML";
        }
        if (ok) nodes_[kDocument].closed = true;
        XML_ParserFree(parser);
        parser_ = nullptr;
    }

    const Node& node(std::size_t i) const { return nodes_[i]; }
    // Why the tree ends early, and where; empty when the whole document was read.
    const std::string& error() const { return error_; }
    XML_Size errorLine() const { return errorLine_; }

  private:
    static constexpr XML_Char kNamespaceSeparator = '\x01';
    static constexpr std::size_t kChunk = std::size_t{1} << 28;
    // Elements and runs of text a document may hold; far beyond any real property list, and a bound on the
    // memory a hostile one can claim.
    static constexpr std::size_t kMaxNodes = std::size_t{1} << 20;
    // Text beyond what the bytes themselves can make (a byte may become two in UTF-8) comes only from
    // entities: a little is allowed, exponential expansion is refused.
    static constexpr std::size_t kTextAllowance = std::size_t{1} << 20;
    static constexpr const char* kTooMuchText = "the entities expand to too much text";
    // Open elements beyond the reader's own depth limit need not be kept: the walk stops before them.
    static constexpr std::size_t kMaxOpen = static_cast<std::size_t>(kMaxDepth) + 3;

    static XmlTree& self(void* data) { return *static_cast<XmlTree*>(data); }

    void stop(const std::string& why) {
        if (!error_.empty()) return;
        error_ = why;
        errorLine_ = XML_GetCurrentLineNumber(parser_);
        XML_StopParser(parser_, XML_FALSE);
    }

    bool stopped() const { return !error_.empty(); }

    std::size_t add(bool element, std::string text) {
        if (nodes_.size() >= kMaxNodes) {
            stop("more than " + std::to_string(kMaxNodes) + " elements and runs of text");
            return 0;
        }
        const std::size_t index = nodes_.size();
        Node& n = nodes_.emplace_back();
        n.element = element;
        n.text = std::move(text);
        n.line = XML_GetCurrentLineNumber(parser_);
        nodes_[open_.back()].children.push_back(index);
        return index;
    }

    // Ends the run of text being gathered: markup follows it.
    void endText() { text_ = 0; }

    static bool isWhiteSpace(const std::string& text) {
        return text.find_first_not_of(" \t\r\n") == std::string::npos;
    }

    // White space beside an element is layout, never a value: it is dropped, which halves the nodes of an
    // indented document. Only a leaf's text is kept whole (a <string> of spaces). The last child of the
    // innermost open element is always the newest node, so it goes from the node store as well.
    void dropLayout(std::size_t parent, bool beforeElement) {
        std::vector<std::size_t>& children = nodes_[parent].children;
        if (children.empty() || nodes_[children.back()].element ||
            !isWhiteSpace(nodes_[children.back()].text))
            return;
        if (!beforeElement && (children.size() < 2 || !nodes_[children[children.size() - 2]].element)) return;
        children.pop_back();
        nodes_.pop_back();
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
        XmlTree& t = self(data);
        if (t.stopped()) return;
        t.endText();
        if (t.open_.size() >= kMaxOpen) {
            t.stop("nested more than " + std::to_string(kMaxDepth) + " levels deep");
            return;
        }
        t.dropLayout(t.open_.back(), true);
        const char* local = std::strrchr(name, kNamespaceSeparator);
        try { // an exception must not unwind through expat's C frames
            const std::size_t index = t.add(true, local != nullptr ? local + 1 : name);
            if (index != 0) t.open_.push_back(index);
        } catch (const std::bad_alloc&) {
            t.stop("out of memory");
        }
    }

    static void XMLCALL onEnd(void* data, const XML_Char*) {
        XmlTree& t = self(data);
        if (t.stopped()) return;
        t.endText();
        t.dropLayout(t.open_.back(), false);
        Node& n = t.nodes_[t.open_.back()];
        n.closed = true;
        n.endLine = XML_GetCurrentLineNumber(t.parser_);
        t.open_.pop_back();
    }

    static void XMLCALL onText(void* data, const XML_Char* s, int length) {
        XmlTree& t = self(data);
        if (t.stopped()) return;
        const auto size = static_cast<std::size_t>(length);
        if (size > t.budget_) {
            t.stop(kTooMuchText);
            return;
        }
        t.budget_ -= size;
        try {
            if (t.text_ == 0) t.text_ = t.add(false, {});
            if (t.text_ != 0) t.nodes_[t.text_].text.append(s, size);
        } catch (const std::bad_alloc&) {
            t.stop("out of memory");
        }
    }

    static void XMLCALL onComment(void* data, const XML_Char*) { self(data).endText(); }
    static void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*) { self(data).endText(); }

    // A document may name text of its own in its internal subset (Apple's tools never do); it may not reach
    // for a file or an address, nor declare parameter entities.
    static void XMLCALL onEntityDeclaration(void* data, const XML_Char* name, int parameter, const XML_Char*,
                                            int, const XML_Char*, const XML_Char* systemId, const XML_Char*,
                                            const XML_Char*) {
        XmlTree& t = self(data);
        if (parameter != 0)
            t.stop("the document type declares the parameter entity \"" + std::string(name) +
                   "\"; such entities are not read");
        else if (systemId != nullptr)
            t.stop("the document type declares the external entity \"" + std::string(name) +
                   "\"; external entities are not read");
    }

    // An entity declared nowhere we read (in the external document type, perhaps): its text would be lost.
    static void XMLCALL onSkippedEntity(void* data, const XML_Char* name, int) {
        self(data).stop("the entity &" + std::string(name) + "; is not declared");
    }

    XML_Parser parser_ = nullptr;
    std::vector<Node> nodes_;
    std::vector<std::size_t> open_; // the elements open at the parser's position, the document first
    std::size_t text_ = 0;          // the run of text being gathered, or 0
    std::size_t budget_;            // bytes of text still allowed
    std::string error_;
    XML_Size errorLine_ = 1;
};

class Reader {
  public:
    explicit Reader(std::string_view bytes) : tree_(bytes) {}

    CFPropertyListRef readDocument() {
        Cursor top{XmlTree::kDocument};
        std::size_t root = 0;
        if (!nextElement(top, root))
            return failed_ ? nullptr : fail(1, "there is no property list in the data");
        CFPropertyListRef result = nullptr;
        if (tree_.node(root).text == "plist") {
            Cursor inPlist{root};
            std::size_t value = 0;
            if (!nextElement(inPlist, value))
                return failed_ ? nullptr : fail(tree_.node(root).endLine, "the <plist> is empty");
            result = readValue(value, 1);
            if (result == nullptr) return nullptr;
            std::size_t another = 0;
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
            return failed_ ? nullptr
                           : fail(tree_.node(another).line, "more than one object at the top level");
        }
        return result;
    }

    const std::string& message() const { return message_; }

  private:
    struct Cursor {
        std::size_t parent;
        std::size_t next = 0; // index into the parent's children
    };

    // Steps to the next element inside the cursor's parent. False at the parent's end, and false with
    // failed_ set on text that is not white space or where the document broke off.
    bool nextElement(Cursor& at, std::size_t& element) {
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
            const std::string_view before(n.text.data(),
                                          static_cast<std::size_t>(text.data() - n.text.data()));
            const auto lineEnds = static_cast<XML_Size>(std::count(before.begin(), before.end(), '\n'));
            fail(n.line + lineEnds, "unexpected text \"" + std::string(leading(text, 20)) + "\"");
            return false;
        }
        if (!parent.closed) brokenOff();
        return false;
    }

    void brokenOff() {
        fail(tree_.errorLine(), tree_.error().empty() ? "the data ends inside an element" : tree_.error());
    }

    std::nullptr_t fail(XML_Size line, const std::string& what) {
        if (!failed_) {
            failed_ = true;
            message_ = "XML property list, line " + std::to_string(line) + ": " + what;
        }
        return nullptr;
    }

    // The text of a leaf element, or false (failed) when it holds an element or is malformed.
    bool leafText(std::size_t element, std::string& out) {
        const XmlTree::Node& leaf = tree_.node(element);
        out.clear();
        for (std::size_t child : leaf.children) {
            const XmlTree::Node& n = tree_.node(child);
            if (n.element) {
                fail(n.line,
                     "<" + leaf.text + "> holds the element <" + n.text + ">, where only text belongs");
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

    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && std::strchr(" \t\r\n", s.front()) != nullptr)
            s.remove_prefix(1);
        while (!s.empty() && std::strchr(" \t\r\n", s.back()) != nullptr)
            s.remove_suffix(1);
        return s;
    }

    // The first count characters of UTF-8 text, never splitting one.
    static std::string_view leading(std::string_view s, int count) {
        std::size_t end = 0;
        for (int i = 0; i < count && end < s.size(); ++i) {
            ++end;
            while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
                ++end;
        }
        return s.substr(0, end);
    }

    CFPropertyListRef readValue(std::size_t element, int depth) {
        const XmlTree::Node& n = tree_.node(element);
        if (depth > kMaxDepth)
            return fail(n.line, "nested more than " + std::to_string(kMaxDepth) + " levels deep");
        const std::string& name = n.text;
        std::string text;
        if (name == "dict") return readDictionary(element, depth);
        if (name == "array") return readArray(element, depth);
        if (name == "string") return leafText(element, text) ? qcf::makeString(std::move(text)) : nullptr;
        if (name == "integer")
            return leafText(element, text) ? readInteger(n.endLine, trimmed(text)) : nullptr;
        if (name == "real") return leafText(element, text) ? readReal(n.endLine, trimmed(text)) : nullptr;
        if (name == "true" || name == "false") {
            if (!leafText(element, text)) return nullptr;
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

    CFPropertyListRef readDictionary(std::size_t element, int depth) {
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
                if (!failed_) fail(k.line, "<key>" + keyText + "</key> has no value");
                break;
            }
            CFPropertyListRef value = readValue(valueElement, depth + 1);
            if (value == nullptr) break;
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

    CFPropertyListRef readArray(std::size_t element, int depth) {
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        Cursor at{element};
        std::size_t item = 0;
        while (nextElement(at, item)) {
            CFPropertyListRef value = readValue(item, depth + 1);
            if (value == nullptr) break;
            CFArrayAppendValue(array, value);
            CFRelease(value);
        }
        if (failed_) {
            CFRelease(array);
            return nullptr;
        }
        return array;
    }

    CFPropertyListRef readInteger(XML_Size line, std::string_view text) {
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
        if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
            return fail(line, "<integer> holds \"" + std::string(text) + "\"");
        constexpr UInt64 kMaxPositive = static_cast<UInt64>(INT64_MAX);
        if (ec == std::errc::result_out_of_range || magnitude > kMaxPositive + (negative ? 1 : 0))
            return fail(line, "<integer> " + std::string(text) + " is out of the 64-bit range");
        SInt64 value = negative ? static_cast<SInt64>(0 - magnitude) : static_cast<SInt64>(magnitude);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
    }

    CFPropertyListRef readReal(XML_Size line, std::string_view text) {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        Float64 value = 0;
        std::string_view body = lower;
        bool negative = false;
        if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
            negative = body.front() == '-';
            body.remove_prefix(1);
        }
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        if (body.empty() || body.front() == '+' || body.front() == '-' || ec == std::errc::invalid_argument ||
            end != body.data() + body.size())
            return fail(line, "<real> holds \"" + std::string(text) + "\"");
        if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(body).c_str(), nullptr);
        if (negative) value = -value;
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
    }

    XmlTree tree_;
    bool failed_ = false;
    std::string message_;
};

// ---- Writing --------------------------------------------------------------------------------------------

class Writer {
  public:
    bool write(CFPropertyListRef root) {
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n";
        if (!writeValue(root, 0)) return false;
        out_ += "</plist>\n";
        return true;
    }
    const std::string& text() const { return out_; }
    const std::string& message() const { return message_; }

  private:
    bool fail(const std::string& what) {
        message_ = "cannot write an XML property list: " + what;
        return false;
    }

    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    // Escapes the markup characters; carriage returns as references, since readers turn raw ones into line
    // feeds. Other control characters and U+FFFE/U+FFFF have no form in XML 1.0.
    bool appendEscaped(const std::string& text) {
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
                out_ += "&#13;";
                continue;
            case '\t':
            case '\n':
                out_ += static_cast<char>(c);
                continue;
            default:
                break;
            }
            if (c < 0x20) return fail("a string holds the control character " + std::to_string(c));
            if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                static_cast<unsigned char>(text[i + 2]) >= 0xBE)
                return fail("a string holds U+FFFE or U+FFFF");
            out_ += static_cast<char>(c);
        }
        return true;
    }

    bool writeString(const char* tag, const std::string& text, int depth) {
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

    void writeLeaf(const char* tag, const std::string& text, int depth) {
        indent(depth);
        out_ += std::string("<") + tag + ">" + text + "</" + tag + ">\n";
    }

    static std::string realText(Float64 v) {
        if (std::isnan(v)) return "nan";
        if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
        return quillane::text::shortestNumberText(v); // reads back exactly
    }

    bool writeValue(CFPropertyListRef value, int depth) {
        if (depth > kMaxDepth) return fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        switch (CFGetTypeID(value)) {
        case qcf::kStringType:
            return writeString("string", qcf::stringText(static_cast<CFStringRef>(value)), depth);
        case qcf::kNumberType: {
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
        case qcf::kDataType: {
            std::string encoded = encodeBase64(static_cast<const __CFData*>(value)->bytes_);
            indent(depth);
            out_ += "<data>\n";
            for (std::size_t i = 0; i < encoded.size(); i += 76) {
                indent(depth);
                out_ += encoded.substr(i, 76);
                out_ += '\n';
            }
            indent(depth);
            out_ += "</data>\n";
            return true;
        }
        case qcf::kArrayType: {
            auto* a = static_cast<const __CFArray*>(value);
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
        case qcf::kDictionaryType: {
            auto* d = static_cast<const __CFDictionary*>(value);
            indent(depth);
            if (d->entries_.empty()) {
                out_ += "<dict/>\n";
                return true;
            }
            std::vector<const __CFDictionary::Entry*> sorted;
            for (const auto& e : d->entries_) {
                if (CFGetTypeID(e.key) != qcf::kStringType) return fail("a dictionary key is not a string");
                sorted.push_back(&e);
            }
            std::sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) {
                return qcf::stringText(static_cast<CFStringRef>(x->key)) <
                       qcf::stringText(static_cast<CFStringRef>(y->key));
            });
            out_ += "<dict>\n";
            for (auto* e : sorted) {
                if (!writeString("key", qcf::stringText(static_cast<CFStringRef>(e->key)), depth + 1))
                    return false;
                if (!writeValue(e->value, depth + 1)) return false;
            }
            indent(depth);
            out_ += "</dict>\n";
            return true;
        }
        case qcf::kNotAnObject:
            return fail("a value is null");
        default: {
            CFStringRef description = CFCopyDescription(value);
            bool ok = fail("\"" + qcf::stringText(description) + "\" is not a property-list object");
            CFRelease(description);
            return ok;
        }
        }
    }

    std::string out_;
    std::string message_;
};

void report(CFErrorRef* error, CFIndex code, const std::string& message) {
    if (error != nullptr) *error = qcf::makeError(code, message);
}

} // namespace

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    if (error != nullptr) *error = nullptr;
    auto* d = qcf::as<const __CFData>(data, qcf::kDataType);
    if (d == nullptr) {
        report(error, kCFPropertyListReadCorruptError, "XML property list: no data");
        return nullptr;
    }
    std::string_view bytes(reinterpret_cast<const char*>(d->bytes_.data()), d->bytes_.size());
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        report(error, kCFPropertyListReadCorruptError,
               "XML property list, line 1: there is no property list in the data");
        return nullptr;
    }
    if (bytes.starts_with("bplist")) {
        report(error, kCFPropertyListReadCorruptError, "binary property lists are not supported");
        return nullptr;
    }
    Reader reader(bytes);
    CFPropertyListRef result = reader.readDocument();
    if (result == nullptr) {
        report(error, kCFPropertyListReadCorruptError, reader.message());
        return nullptr;
    }
    if (format != nullptr) *format = kCFPropertyListXMLFormat_v1_0;
    return result;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error) {
    if (error != nullptr) *error = nullptr;
    if (format != kCFPropertyListXMLFormat_v1_0) {
        report(error, kCFPropertyListWriteStreamError, "only the XML property-list format is written");
        return nullptr;
    }
    Writer writer;
    if (!writer.write(propertyList)) {
        report(error, kCFPropertyListWriteStreamError, writer.message());
        return nullptr;
    }
    const std::string& text = writer.text();
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                        static_cast<CFIndex>(text.size()));
}

namespace {
CFPropertyListRef deepCopy(CFPropertyListRef value, int depth) {
    if (depth > kMaxDepth) return nullptr;
    switch (CFGetTypeID(value)) {
    case qcf::kArrayType: {
        auto* a = static_cast<const __CFArray*>(value);
        CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const void* v : a->values_) {
            CFPropertyListRef c = deepCopy(v, depth + 1);
            if (c == nullptr) {
                CFRelease(copy);
                return nullptr;
            }
            CFArrayAppendValue(copy, c);
            CFRelease(c);
        }
        return copy;
    }
    case qcf::kDictionaryType: {
        auto* d = static_cast<const __CFDictionary*>(value);
        CFMutableDictionaryRef copy = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
        for (const auto& e : d->entries_) {
            CFPropertyListRef k = deepCopy(e.key, depth + 1);
            CFPropertyListRef c = deepCopy(e.value, depth + 1);
            if (k == nullptr || c == nullptr) {
                CFRelease(k);
                CFRelease(c);
                CFRelease(copy);
                return nullptr;
            }
            CFDictionarySetValue(copy, k, c);
            CFRelease(k);
            CFRelease(c);
        }
        return copy;
    }
    case qcf::kStringType:
        return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
    case qcf::kDataType: {
        auto* d = static_cast<const __CFData*>(value);
        return CFDataCreate(nullptr, d->bytes_.data(), static_cast<CFIndex>(d->bytes_.size()));
    }
    case qcf::kNumberType: {
        auto* n = static_cast<const __CFNumber*>(value);
        auto* copy = new __CFNumber;
        copy->kind_ = n->kind_;
        copy->isFloat_ = n->isFloat_;
        copy->integer_ = n->integer_;
        copy->real_ = n->real_;
        return copy;
    }
    case qcf::kBooleanType:
        return value;
    default:
        return nullptr;
    }
}
} // namespace

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags) {
    return deepCopy(propertyList, 0);
}
