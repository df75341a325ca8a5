// SPDX-License-Identifier: MIT
// Apple's XML property-list format, read (over QXmlStreamReader) and written (by hand, as Apple lays it out:
// tabs, sorted keys). [any-thread]: each call works on its own data.
#include "CoreFoundation/CFRuntime.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Reader counts the root value as level 1, Writer and deepCopy count it as level 0, and the three
// compare with > before they go deeper. A change to this number therefore moves the limit for
// reading, writing and copying together.
constexpr int kMaxDepth = 256; // deeper nesting is refused rather than risking the stack

// ---- Base64 ---------------------------------------------------------------------------------------------

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into a 24-bit chunk and emits it as four 6-bit digits. A short last group
// leaves its missing bytes zero and replaces their digits with '='. The single byte 0x4D gives the
// chunk 0x4D0000, digits 19 and 16, so "TQ==".
std::string encodeBase64(const std::vector<UInt8>& bytes) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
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
    // Holds the bits read so far. Older bits fall off the top of the 32-bit value, which does no
    // harm because at most 6 unread bits are carried over to the next digit.
    std::uint32_t chunk = 0;
    int bits = 0;
    bool padded = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '=') {
            // Once this is set, further '=' and white space still pass, but another alphabet
            // character fails the check below.
            padded = true;
            continue;
        }
        const char* at = std::strchr(kBase64, c);
        // strchr also finds the terminating zero of kBase64, so a NUL in the text would count as
        // digit 64 without its own test.
        if (c == '\0' || at == nullptr || padded) return false;
        chunk = (chunk << 6) | static_cast<std::uint32_t>(at - kBase64);
        bits += 6;
        // A byte is ready as soon as 8 bits are there. For "TQ==", 'T' leaves 6 bits, 'Q' makes 12
        // with chunk 1232, and 1232 >> 4 gives 0x4D. The 4 bits left at the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<UInt8>((chunk >> bits) & 0xFF));
        }
    }
    return true;
}

// ---- Reading --------------------------------------------------------------------------------------------

class Reader {
  public:
    explicit Reader(const QByteArray& bytes) : xml_(bytes) {}

    // Returns an object the caller must release, or null with message() set. The stream moves
    // forward and failed_ is not reset, so a Reader serves for one document.
    CFPropertyListRef readDocument() {
        if (!nextElement(true)) return fail("there is no property list in the data");
        CFPropertyListRef result = nullptr;
        // The <plist> wrapper is optional: a bare root such as <dict> goes to the else branch and
        // is read as the value itself.
        if (xml_.name() == u"plist") {
            if (!nextElement(false)) return failed_ ? nullptr : fail("the <plist> is empty");
            result = readValue(1);
            if (result == nullptr) return nullptr;
            // readValue leaves the stream on the value's own end tag, so this step sees either a
            // second sibling or </plist>.
            if (nextElement(false)) {
                CFRelease(result);
                return fail("the <plist> holds more than one object");
            }
            // nextElement also answers false for stray text or malformed XML, so a false result
            // counts as the proper end of <plist> only while failed_ is clear.
            if (failed_) {
                CFRelease(result);
                return nullptr;
            }
        } else {
            result = readValue(1);
            if (result == nullptr) return nullptr;
        }
        // After the root only comments and white space may follow.
        if (nextElement(true) || failed_) {
            CFRelease(result);
            return failed_ ? nullptr : fail("more than one object at the top level");
        }
        return result;
    }

    const std::string& message() const { return message_; }

  private:
    // Steps to the next start element inside the current one. False at the current element's end (or the
    // document's end when atTop), and false with failed_ set on anything else.
    bool nextElement(bool atTop) {
        while (true) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                // Child elements are consumed up to their own end tags before the next call, so an
                // end tag met here closes the enclosing element.
                return false;
            case QXmlStreamReader::EndDocument:
                if (!atTop) fail("the data ends inside an element");
                return false;
            case QXmlStreamReader::Characters:
                // This break leaves the switch, not the loop, so indentation between elements is
                // stepped over.
                if (xml_.isWhitespace()) break;
                fail("unexpected text \"" + xml_.text().toString().trimmed().left(20).toStdString() + "\"");
                return false;
            case QXmlStreamReader::Invalid:
                fail(xml_.errorString().toStdString());
                return false;
            default: // the declaration, the document type, comments, processing instructions
                break;
            }
        }
    }

    // Returns nullptr so that functions yielding a reference can report and leave in one
    // statement, as in return fail(...).
    std::nullptr_t fail(const std::string& what) { return failAt(xml_.lineNumber(), what); }

    std::nullptr_t failAt(qint64 line, const std::string& what) {
        // The first failure wins. Outer levels may report again while the recursion unwinds, and
        // the innermost message with its line must survive that.
        if (!failed_) {
            failed_ = true;
            message_ = "XML property list, line " + std::to_string(line) + ": " + what;
        }
        return nullptr;
    }

    // The text of a leaf element, or false (failed) when it holds an element or is malformed.
    bool leafText(std::string& out) {
        // Must be called on the start tag, and leaves the stream on the matching end tag, which
        // nextElement counts on. A child element raises a stream error, so hasError has to be
        // checked before the text is used.
        QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError()) {
            fail(xml_.errorString().toStdString());
            return false;
        }
        out = text.toStdString();
        return true;
    }

    // The result is a view into the caller's string, which must outlive it. Numbers and the
    // boolean check go through here, while <string> and <key> text keeps its white space.
    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && std::strchr(" \t\r\n", s.front()) != nullptr)
            s.remove_prefix(1);
        while (!s.empty() && std::strchr(" \t\r\n", s.back()) != nullptr)
            s.remove_suffix(1);
        return s;
    }

    // Expects the stream on a start tag. On success it returns a reference the caller releases and
    // leaves the stream on the matching end tag; on a reported error it returns null with failed_
    // set, which the container readers test when they clean up.
    CFPropertyListRef readValue(int depth) {
        if (depth > kMaxDepth) return fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        // Copied because xml_.name() is a view into the reader that does not outlast the next
        // read, and the boolean branch needs the name again after leafText has moved on.
        const QString name = xml_.name().toString();
        std::string text;
        if (name == u"dict") return readDictionary(depth);
        if (name == u"array") return readArray(depth);
        if (name == u"string") return leafText(text) ? qcf::makeString(std::move(text)) : nullptr;
        if (name == u"integer") return leafText(text) ? readInteger(trimmed(text)) : nullptr;
        if (name == u"real") return leafText(text) ? readReal(trimmed(text)) : nullptr;
        if (name == u"true" || name == u"false") {
            if (!leafText(text)) return nullptr;
            // <true> </true> passes as well as <true/>, since white space is trimmed first.
            if (!trimmed(text).empty())
                return fail(name.toStdString().insert(0, 1, '<').append("/> must be empty"));
            // The boolean constants are immortal objects, so they can be handed out without a
            // retain even though callers release what they get.
            return name == u"true" ? kCFBooleanTrue : kCFBooleanFalse;
        }
        if (name == u"data") {
            std::vector<UInt8> bytes;
            if (!leafText(text)) return nullptr;
            if (!decodeBase64(text, bytes)) return fail("<data> is not base64");
            return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        }
        if (name == u"key") return fail("<key> outside a <dict>");
        if (name == u"date") return fail("<date> values are not supported");
        return fail("unknown element <" + name.toStdString() + ">");
    }

    // Reads key and value pairs until </dict>. Errors inside a pair break out of the loop with
    // failed_ set, so the half-filled dictionary is released in one place below.
    CFPropertyListRef readDictionary(int depth) {
        CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
        while (nextElement(false)) {
            if (xml_.name() != u"key") {
                CFRelease(dict);
                return fail("<dict> holds <" + xml_.name().toString().toStdString() +
                            "> where a <key> belongs");
            }
            std::string keyText;
            // Taken before leafText moves the stream on, so that a missing value is reported at
            // its key and not at the </dict> that follows.
            const qint64 keyLine = xml_.lineNumber();
            if (!leafText(keyText)) break;
            if (!nextElement(false)) {
                if (!failed_) failAt(keyLine, "<key>" + keyText + "</key> has no value");
                break;
            }
            CFPropertyListRef value = readValue(depth + 1);
            if (value == nullptr) break;
            // keyText is moved from here, which is why the message about a missing value has to be
            // built earlier.
            CFStringRef key = qcf::makeString(std::move(keyText));
            // The dictionary retains both through its callbacks, so the two releases below give up
            // this function's own references. A repeated key replaces the earlier value.
            CFDictionarySetValue(dict, key, value);
            CFRelease(key);
            CFRelease(value);
        }
        // Reached after </dict>, after a break and after a failure in nextElement; failed_ tells
        // them apart. Releasing the dictionary also lets go of the pairs already stored.
        if (failed_) {
            CFRelease(dict);
            return nullptr;
        }
        return dict;
    }

    // Follows the ownership pattern of readDictionary: the array retains what is appended, the
    // local reference is dropped, and a failure at any element discards the whole array.
    CFPropertyListRef readArray(int depth) {
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        while (nextElement(false)) {
            CFPropertyListRef value = readValue(depth + 1);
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

    CFPropertyListRef readInteger(std::string_view text) {
        std::string_view digits = text;
        bool negative = false;
        // The sign is taken off by hand because from_chars accepts neither '+' nor, for an
        // unsigned type, '-'. It also lets a sign stand before a hex prefix: "-0x10" is -16. A
        // second sign makes from_chars fail.
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        int base = 10;
        // Needs at least one character after the prefix. A bare "0x" stays decimal, parsing stops
        // at the 'x', and the text is refused as malformed.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
        UInt64 magnitude = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        // On overflow from_chars still runs to the end of the digits, so trailing junk is reported
        // as bad text here, while a clean but oversized number goes on to the range check.
        if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
            return fail("<integer> holds \"" + std::string(text) + "\"");
        constexpr UInt64 kMaxPositive = static_cast<UInt64>(INT64_MAX);
        // Negative numbers reach one further than positive ones: a magnitude of
        // 9223372036854775808 is accepted with a minus sign and refused without.
        if (ec == std::errc::result_out_of_range || magnitude > kMaxPositive + (negative ? 1 : 0))
            return fail("<integer> " + std::string(text) + " is out of the 64-bit range");
        // Negation is done in unsigned arithmetic, where it wraps. Negating after the cast would
        // overflow for the smallest value, whose magnitude has no positive signed form.
        SInt64 value = negative ? static_cast<SInt64>(0 - magnitude) : static_cast<SInt64>(magnitude);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
    }

    CFPropertyListRef readReal(std::string_view text) {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        Float64 value = 0;
        std::string_view body = lower;
        bool negative = false;
        // from_chars does not accept a leading '+', yet Writer produces "+infinity", so the sign
        // is removed here and applied at the end.
        if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
            negative = body.front() == '-';
            body.remove_prefix(1);
        }
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        // The test for a second sign is needed because from_chars takes a '-' itself for floating
        // point, and "+-5" would otherwise be read as a number.
        if (body.empty() || body.front() == '+' || body.front() == '-' || ec == std::errc::invalid_argument ||
            end != body.data() + body.size())
            return fail("<real> holds \"" + std::string(text) + "\"");
        // from_chars leaves value untouched when the number does not fit, so strtod supplies the
        // nearest result: "1e400" becomes infinity and "1e-400" becomes 0. The view is copied into
        // a string because strtod needs a terminating zero.
        if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(body).c_str(), nullptr);
        if (negative) value = -value;
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
    }

    QXmlStreamReader xml_;
    bool failed_ = false;
    std::string message_;
};

// ---- Writing --------------------------------------------------------------------------------------------

class Writer {
  public:
    // Builds the whole document in out_. After false, out_ holds a partial document, so text() is
    // meaningful only after true, and message() only after false.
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
    // Returns false so that callers can report and stop in one statement; the false then travels
    // up through the nested writeValue calls.
    bool fail(const std::string& what) {
        message_ = "cannot write an XML property list: " + what;
        return false;
    }

    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    // Escapes the markup characters; carriage returns as references, since readers turn raw ones into line
    // feeds. Other control characters and U+FFFE/U+FFFF have no form in XML 1.0.
    bool appendEscaped(const std::string& text) {
        // Walks bytes, not characters. The bytes of multi-byte UTF-8 sequences are 0x80 or higher,
        // so they cannot be mistaken for markup and are copied unchanged. The continue statements
        // go on to the next byte; break leads to the checks below the switch.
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
            // In UTF-8, U+FFFE is EF BF BE and U+FFFF is EF BF BF, hence the >= 0xBE on the third
            // byte. U+FFFD, EF BF BD, passes.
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

    // Writes the text without escaping, so it suits generated text such as numbers. Text from the
    // caller's strings has to go through writeString.
    void writeLeaf(const char* tag, const std::string& text, int depth) {
        indent(depth);
        out_ += std::string("<") + tag + ">" + text + "</" + tag + ">\n";
    }

    static std::string realText(Float64 v) {
        // NaN and the infinities are spelled out before to_chars gets them; readReal accepts these
        // spellings. A whole number such as 1.0 comes out as "1", and the <real> tag alone keeps
        // it a floating-point value.
        if (std::isnan(v)) return "nan";
        if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
        char buffer[32];
        auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, v); // shortest text that reads back exactly
        return ec == std::errc() ? std::string(buffer, end) : std::string("0");
    }

    // Appends one value, with its line break, at the given indentation and recurses for
    // containers. The root is written at depth 0, in the same column as <plist>.
    bool writeValue(CFPropertyListRef value, int depth) {
        if (depth > kMaxDepth) return fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        switch (CFGetTypeID(value)) {
        case qcf::kStringType:
            return writeString("string", qcf::stringText(static_cast<CFStringRef>(value)), depth);
        case qcf::kNumberType: {
            auto* n = static_cast<const __CFNumber*>(value);
            // The stored kind_ is not written, just whether the number is floating point. Reading
            // the text back creates a 64-bit integer or a Float64, whatever the width was before.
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
            // Cuts the text into lines of 76 characters: 100 bytes encode to 136 characters,
            // written as lines of 76 and 60. decodeBase64 skips the line breaks and tabs this
            // adds. Empty data gets no line between its tags.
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
            // Holds pointers into entries_, so the dictionary must not change until the loop below
            // is done. Sorting pointers leaves the dictionary's insertion order as it was.
            std::vector<const __CFDictionary::Entry*> sorted;
            for (const auto& e : d->entries_) {
                // Checked for the whole dictionary before sorting, because stringText answers an
                // empty string for a key of another type, and such keys would be
                // indistinguishable.
                if (CFGetTypeID(e.key) != qcf::kStringType) return fail("a dictionary key is not a string");
                sorted.push_back(&e);
            }
            std::sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) {
                // Compares UTF-8 bytes, not by locale or ignoring case: "B" (0x42) sorts before
                // "a" (0x61).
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
            // CFGetTypeID answers kNotAnObject for null, so a null root is reported here and not
            // dereferenced.
            return fail("a value is null");
        default: {
            CFStringRef description = CFCopyDescription(value);
            // fail copies the text into message_ before the description is released, and its
            // result is false, so ok carries the failure past the release.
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
    // Callers who do not want the reason may pass null, and then no error object is made.
    if (error != nullptr) *error = qcf::makeError(code, message);
}

} // namespace

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    // Cleared first, so that a caller who looks at it after success finds null and not a stale
    // value.
    if (error != nullptr) *error = nullptr;
    // Null and an object of another type both give null here, so they share one error message.
    auto* d = qcf::as<const __CFData>(data, qcf::kDataType);
    if (d == nullptr) {
        report(error, kCFPropertyListReadCorruptError, "XML property list: no data");
        return nullptr;
    }
    std::string_view bytes(reinterpret_cast<const char*>(d->bytes_.data()), d->bytes_.size());
    // Settles empty and blank input before the parser sees it, so the message does not depend on
    // the parser's own wording.
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        report(error, kCFPropertyListReadCorruptError,
               "XML property list, line 1: there is no property list in the data");
        return nullptr;
    }
    if (bytes.starts_with("bplist")) {
        report(error, kCFPropertyListReadCorruptError, "binary property lists are not supported");
        return nullptr;
    }
    // fromRawData does not copy, so the bytes of data must stay alive and unchanged while the
    // reader works. The reader ends with this function, and the result is built from its own
    // copies of the text.
    Reader reader(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    CFPropertyListRef result = reader.readDocument();
    if (result == nullptr) {
        report(error, kCFPropertyListReadCorruptError, reader.message());
        return nullptr;
    }
    // Set on success alone; after an error the caller's variable keeps its old value.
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
    // CFDataCreate copies the bytes, which is needed because text belongs to the local writer and
    // goes away on return.
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                        static_cast<CFIndex>(text.size()));
}

namespace {
// Returns a new reference, or null when the nesting is too deep or a value, however deep inside,
// is null or not a property-list type. One such value makes the whole copy fail; there is no
// message to say which.
CFPropertyListRef deepCopy(CFPropertyListRef value, int depth) {
    if (depth > kMaxDepth) return nullptr;
    switch (CFGetTypeID(value)) {
    case qcf::kArrayType: {
        auto* a = static_cast<const __CFArray*>(value);
        // Copied containers are mutable and use the standard CF callbacks, whatever callbacks the
        // source was created with.
        CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const void* v : a->values_) {
            CFPropertyListRef c = deepCopy(v, depth + 1);
            if (c == nullptr) {
                CFRelease(copy);
                return nullptr;
            }
            CFArrayAppendValue(copy, c);
            // The array has taken its own reference, so this one must go or the element would
            // leak.
            CFRelease(c);
        }
        return copy;
    }
    case qcf::kDictionaryType: {
        auto* d = static_cast<const __CFDictionary*>(value);
        CFMutableDictionaryRef copy = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
        for (const auto& e : d->entries_) {
            // Keys are copied by the same recursion, so they count towards the depth limit and
            // must be property-list types, though not necessarily strings as Writer demands.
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
        // Copied field by field because Object's copy constructor is deleted. The new object
        // starts with its own count of 1, which passes to the caller.
        auto* copy = new __CFNumber;
        copy->kind_ = n->kind_;
        copy->isFloat_ = n->isFloat_;
        copy->integer_ = n->integer_;
        copy->real_ = n->real_;
        return copy;
    }
    case qcf::kBooleanType:
        // Booleans are immortal shared constants, so the same object serves as its own copy and
        // needs no retain.
        return value;
    default:
        return nullptr;
    }
}
} // namespace

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags) {
    // The option flags are ignored: containers come out mutable whatever the caller asks for.
    return deepCopy(propertyList, 0);
}
