// SPDX-License-Identifier: MIT
// Fuzz target: the OpenStep property-list text parser of Foundation, fed the input as UTF-8 and as UTF-16.
// libFuzzer's thread. A parse answers an object or an error, never both; a parsed tree written back as text
// parses to an equal tree; the text read both ways parses alike.
#include "FuzzSupport.h"

#include "Foundation/Foundation.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Writes a parsed tree back as property-list text: every string quoted, with escapes for the quote, the
// backslash and every code unit outside printable ASCII, so that the text says exactly one tree.
void write(id object, std::string& out) {
    if (auto* s = dynamic_cast<NSString*>(object)) {
        out += '"';
        for (char16_t u : fuzz::utf16Units(s->stdString())) {
            if (u == '"' || u == '\\') {
                out += '\\';
                out += static_cast<char>(u);
            } else if (u >= 0x20 && u < 0x7F) {
                out += static_cast<char>(u);
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\U%04X", static_cast<unsigned>(u));
                out += escape;
            }
        }
        out += '"';
    } else if (auto* d = dynamic_cast<NSData*>(object)) {
        out += '<';
        const auto* bytes = static_cast<const unsigned char*>(d->bytes());
        for (NSUInteger i = 0; i < d->length(); ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
            out += pair;
        }
        out += '>';
    } else if (auto* dict = dynamic_cast<NSDictionary*>(object)) {
        out += '{';
        NSArray* keys = dict->allKeys();
        for (NSUInteger i = 0; i < keys->count(); ++i) {
            write(keys->objectAtIndex(i), out);
            out += '=';
            write(dict->objectForKey(keys->objectAtIndex(i)), out);
            out += ';';
        }
        out += '}';
    } else if (auto* array = dynamic_cast<NSArray*>(object)) {
        out += '(';
        for (NSUInteger i = 0; i < array->count(); ++i) {
            if (i) out += ',';
            write(array->objectAtIndex(i), out);
        }
        out += ')';
    } else {
        FUZZ_CHECK(false, "the parser made an object of another class: %s",
                   object ? object->getClass()->name().c_str() : "null");
    }
}

// The same tree: the same classes, texts, bytes, order of array elements and dictionary entries.
bool sameTree(id a, id b) {
    if (auto* sa = dynamic_cast<NSString*>(a)) {
        auto* sb = dynamic_cast<NSString*>(b);
        return sb && sa->stdString() == sb->stdString();
    }
    if (auto* da = dynamic_cast<NSData*>(a)) return da->isEqual(b);
    if (auto* ma = dynamic_cast<NSDictionary*>(a)) {
        auto* mb = dynamic_cast<NSDictionary*>(b);
        if (!mb || ma->count() != mb->count()) return false;
        NSArray* keys = ma->allKeys();
        for (NSUInteger i = 0; i < keys->count(); ++i) {
            id key = keys->objectAtIndex(i);
            id other = mb->objectForKey(key);
            if (!other || !sameTree(ma->objectForKey(key), other)) return false;
        }
        return true;
    }
    if (auto* aa = dynamic_cast<NSArray*>(a)) {
        auto* ab = dynamic_cast<NSArray*>(b);
        if (!ab || aa->count() != ab->count()) return false;
        for (NSUInteger i = 0; i < aa->count(); ++i)
            if (!sameTree(aa->objectAtIndex(i), ab->objectAtIndex(i))) return false;
        return true;
    }
    return false;
}

// What readers of a parsed tree do with it (the temperaments loader among them): numbers from strings, keys
// sorted without regard to case, descriptions for the log.
void use(id object) {
    if (auto* s = dynamic_cast<NSString*>(object)) {
        (void)s->floatValue();
        (void)s->doubleValue();
        (void)s->intValue();
        (void)s->length();
    } else if (auto* dict = dynamic_cast<NSDictionary*>(object)) {
        NSArray* keys = dict->allKeys()->sortedArrayUsingSelector("caseInsensitiveCompare:");
        for (NSUInteger i = 0; i < keys->count(); ++i) {
            auto* key = dynamic_cast<NSString*>(keys->objectAtIndex(i));
            FUZZ_CHECK(key, "a dictionary key that is not a string");
            if (i > 0) {
                auto* before = static_cast<NSString*>(keys->objectAtIndex(i - 1));
                FUZZ_CHECK(before->caseInsensitiveCompare(key) != NSOrderedDescending &&
                               key->caseInsensitiveCompare(before) != NSOrderedAscending,
                           "sorted keys out of order: \"%s\" before \"%s\"", before->UTF8String(),
                           key->UTF8String());
            }
            use(key);
            use(dict->objectForKey(key));
        }
    } else if (auto* array = dynamic_cast<NSArray*>(object)) {
        for (NSUInteger i = 0; i < array->count(); ++i)
            use(array->objectAtIndex(i));
    }
}

// Parses one text; on success checks the tree and its round trip and answers it.
id parseAndCheck(NSString* text) {
    std::string error;
    id tree = text->propertyListOrError(&error);
    if (!tree) {
        FUZZ_CHECK(!error.empty() && error.rfind("line ", 0) == 0, "a failed parse without a line: \"%s\"",
                   error.c_str());
        return nullptr;
    }
    use(tree);
    (void)tree->description();

    std::string written;
    write(tree, written);
    std::string againError;
    id again = NSString::stringWithStdString(written)->propertyListOrError(&againError);
    FUZZ_CHECK(again, "the tree written back does not parse (%s):\n%s", againError.c_str(), written.c_str());
    FUZZ_CHECK(sameTree(tree, again), "the tree written back parses to another tree:\n%s", written.c_str());
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NSAutoreleasePool pool;
    NSString* asUtf8 = NSString::stringWithBytes(data, size, NSUTF8StringEncoding);
    NSString* asUtf16 = NSString::stringWithBytes(data, size, NSUnicodeStringEncoding);
    id fromUtf8 = asUtf8 ? parseAndCheck(asUtf8) : nullptr;
    if (asUtf16) parseAndCheck(asUtf16);

    if (asUtf8) {
        // The same text as UTF-16 bytes (little-endian, with a byte-order mark) reads back as the same text
        // and parses alike.
        std::string bytes = "\xFF\xFE";
        for (char16_t u : fuzz::utf16Units(asUtf8->stdString())) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        NSString* same = NSString::stringWithBytes(bytes.data(), bytes.size(), NSUnicodeStringEncoding);
        FUZZ_CHECK(same && same->stdString() == asUtf8->stdString(),
                   "UTF-16 of valid UTF-8 text reads back %s", same ? "as other text" : "as nothing");
        std::string error;
        id fromUtf16 = same->propertyListOrError(&error);
        FUZZ_CHECK((fromUtf8 == nullptr) == (fromUtf16 == nullptr) &&
                       (!fromUtf8 || sameTree(fromUtf8, fromUtf16)),
                   "the text parses differently from UTF-8 and from UTF-16");
    }

    // The raising variant agrees with the one that answers an error.
    if (asUtf8) {
        bool raised = false;
        try {
            (void)asUtf8->propertyList();
        } catch (const NSException&) {
            raised = true;
        }
        FUZZ_CHECK(raised == (fromUtf8 == nullptr), "propertyList and propertyListOrError disagree");
    }
    return 0;
}
