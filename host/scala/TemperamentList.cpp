// SPDX-License-Identifier: MIT
// Reading and writing the view's temperament text. The text library reads the property list as the view
// does; what the view's file holds of it (a dictionary of lists of numbers) is checked here, and anything
// else is named by line. [any-thread]
#include "host/scala/TemperamentList.h"

#include "host/scala/ScalaError.h"
#include "text/NameOrder.h"
#include "text/PropertyListReader.h"
#include "text/ReplaceError.h"
#include "text/ReplacingWriter.h"
#include "text/Utf.h"
#include "text/Utf16Bytes.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Larger temperament files are refused: 31 entries take a few kilobytes.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

// The entries of the text's dictionary, each number as written; ScalaError naming the line of the first
// thing that is not. The syntax is the view's own reading of the file, so that the program accepts no file
// the view would refuse.
TemperamentList entriesOf(std::string_view utf8, const std::string& file) {
    using quillane::text::PropertyListReader;
    using quillane::text::PropertyListValue;
    const std::optional<std::u16string> text = quillane::text::utf8ToUtf16(utf8);
    if (!text) throw ScalaError(file, 0, "is not UTF-8 text");
    quillane::text::PropertyListError error;
    const std::optional<PropertyListValue> top = PropertyListReader::read(*text, &error);
    if (!top) throw ScalaError(file, error.line, error.what);
    auto fail = [&](const PropertyListValue& at, const std::string& what) {
        throw ScalaError(file, PropertyListReader::lineAt(*text, at.at), what);
    };
    // Braces, not the braceless strings-file form, and not another kind of value.
    if (top->kind != PropertyListValue::Kind::Dictionary || top->at >= text->size() ||
        (*text)[top->at] != u'{')
        fail(*top, "the text does not start with '{'");
    TemperamentList list;
    for (std::size_t i = 0; i < top->keys.size(); ++i) {
        TemperamentEntry entry;
        entry.name = top->keys[i];
        const PropertyListValue& value = top->elements[i];
        if (value.kind != PropertyListValue::Kind::Array)
            fail(value, "the value of \"" + entry.name + "\" is not a list of numbers");
        for (const PropertyListValue& element : value.elements) {
            double number = 0;
            const std::string& written = element.text;
            const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), number);
            if (element.kind != PropertyListValue::Kind::String || ec != std::errc() ||
                end != written.data() + written.size())
                fail(element, "\"" + (element.kind == PropertyListValue::Kind::String ? written : "(...)") +
                                  "\" in \"" + entry.name + "\" is not a number");
            entry.values.push_back(written);
        }
        if (entry.values.size() < 12)
            fail(value, "\"" + entry.name + "\" has " + std::to_string(entry.values.size()) +
                            " numbers; a temperament has 12, one for each degree");
        if (list.find(entry.name)) fail(value, "a second temperament named \"" + entry.name + "\"");
        list.add(std::move(entry));
    }
    return list;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

bool sameTemperamentName(std::string_view a, std::string_view b) {
    return quillane::text::sameIgnoringCase(a, b);
}

TemperamentList TemperamentList::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScalaError(path, 0, "cannot be read");
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxFileBytes)
            throw ScalaError(path, 0, "too large for a temperament file (over 1 MiB)");
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        // A lone surrogate is mended to U+FFFD, as the platform's strings keep it; a cut-off unit is no text.
        const std::optional<std::u16string> units = quillane::text::utf16FromBytes(bytes);
        if (!units) throw ScalaError(path, 0, "is not UTF-16 text (an odd number of bytes)");
        return parse(quillane::text::utf16ToUtf8Mending(*units), path);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    // Bytes that are no UTF-8 would be guessed at on writing: the file is refused whole instead.
    if (!quillane::text::isValidUtf8(bytes))
        throw ScalaError(path, 0, "is neither UTF-16 with its mark nor UTF-8");
    return parse(bytes, path);
}

TemperamentList TemperamentList::parse(std::string_view utf8, const std::string& fileName) {
    return entriesOf(utf8, fileName);
}

const TemperamentEntry* TemperamentList::find(std::string_view name) const {
    for (const TemperamentEntry& e : entries_)
        if (sameTemperamentName(e.name, name)) return &e;
    return nullptr;
}

bool TemperamentList::remove(std::string_view name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (sameTemperamentName(it->name, name)) {
            entries_.erase(it);
            return true;
        }
    return false;
}

void TemperamentList::replaceOrAdd(TemperamentEntry entry) {
    for (TemperamentEntry& e : entries_)
        if (sameTemperamentName(e.name, entry.name)) {
            e = std::move(entry);
            return;
        }
    entries_.push_back(std::move(entry));
}

std::string TemperamentList::text(const std::string& comment) const {
    std::string out = "// " + comment + "\n{\n";
    for (const TemperamentEntry& e : entries_) {
        out += "    " + quoted(e.name) + " = (";
        for (std::size_t i = 0; i < e.values.size(); ++i)
            out += (i ? ", " : "") + e.values[i];
        out += ");\n";
    }
    return out + "}\n";
}

void TemperamentList::write(const std::string& path, const std::string& comment) const {
    const std::optional<std::string> bytes = quillane::text::utf16BytesWithMark(text(comment));
    if (!bytes) throw ScalaError(path, 0, "cannot be written: a name is not UTF-8");
    // The file is the program's own: a link in its place is refused, never written through, and a file
    // there keeps its permissions.
    try {
        quillane::text::ReplacingWriter out("", path, quillane::text::ReplacingWriter::Target::OwnFile);
        out.write(bytes->data(), bytes->size());
        out.commit();
    } catch (const quillane::text::ReplaceError& e) {
        throw ScalaError(path, 0, e.detail());
    }
}
