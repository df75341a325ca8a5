// SPDX-License-Identifier: MIT
// UiReader: the elements of a Qt Designer file that a layout uses (widgets, their properties and items,
// connections); what only Designer reads is skipped. [main-thread]
#include "AppKit/UiReader.h"

#include <cctype>
#include <charconv>
#include <set>
#include <string_view>

namespace ql::appkit {

// Reads the file in one forward pass. readNextStartElement steps to the next child and returns
// false at the parent's end tag, so each branch in these loops must consume its element
// completely, by reading its text, reading its children or skipping it; otherwise the loop would
// go on at the wrong depth.
UiDocument UiReader::read() {
    UiDocument doc;
    if (!xml_.readNextStartElement()) fail(xml_.hasError() ? xmlError() : "the file holds no element");
    if (xml_.name() != u"ui")
        fail("the root element is <" + xml_.name().toString().toStdString() + ">, not <ui>");
    while (xml_.readNextStartElement()) {
        if (xml_.name() == u"widget")
            doc.topLevel.push_back(readWidget());
        else if (xml_.name() == u"connections")
            readConnections(doc.connections);
        else
            xml_.skipCurrentElement(); // class, customwidgets, resources, slots …: for Designer only
    }
    // The loop ends in the same way at the closing tag and at malformed XML. Only this check tells
    // them apart, which is why one follows every such loop; without it a truncated file would pass
    // as a shorter layout.
    check();
    if (doc.topLevel.empty()) fail("the layout has no <widget>");
    return doc;
}

void UiReader::check() {
    if (xml_.hasError()) fail(xmlError());
}

// A missing attribute reads as an empty string. Attributes belong to the current start tag, so
// they must be fetched before the reader moves on to a child.
std::string UiReader::attribute(const char* name) const {
    return xml_.attributes().value(name).toString().toStdString();
}

// Leaves the reader at the element's end tag. A child element inside the text is an XML reader
// error, which check then reports.
std::string UiReader::text() {
    std::string t = xml_.readElementText().toStdString();
    check();
    return t;
}

double UiReader::number(const std::string& what) {
    std::string t = text();
    std::optional<double> v = parseNumber(t);
    if (!v) fail(what + " \"" + t + "\" is not a number");
    return *v;
}

// The depth limit bounds this recursion, and with it that of NibBuilder::build, which walks the
// same tree. Siblings share a depth; only nesting counts.
std::unique_ptr<UiReader::Widget> UiReader::readWidget(int depth) {
    if (depth > kMaxDepth) fail("widgets nest more than " + std::to_string(kMaxDepth) + " levels deep");
    auto w = std::make_unique<Widget>();
    // Taken before any child is read, while the reader still stands at the opening tag; later
    // errors about this widget point here.
    w->line = xml_.lineNumber();
    w->className = attribute("class");
    w->name = attribute("name");
    if (w->className.empty()) fail("a <widget> without a class");
    while (xml_.readNextStartElement()) {
        if (xml_.name() == u"property")
            w->properties.push_back(readProperty());
        else if (xml_.name() == u"widget")
            w->children.push_back(readWidget(depth + 1));
        else if (xml_.name() == u"item")
            w->items.push_back(readItem());
        else if (xml_.name() == u"layout")
            fail("<layout> in \"" + w->name +
                 "\": views are placed by their geometry, layouts are not supported");
        else
            xml_.skipCurrentElement(); // zorder, attribute, action …
    }
    check();
    return w;
}

UiReader::Item UiReader::readItem() {
    Item item;
    while (xml_.readNextStartElement()) {
        if (xml_.name() == u"property")
            item.properties.push_back(readProperty());
        else
            xml_.skipCurrentElement();
    }
    check();
    return item;
}

UiReader::Property UiReader::readProperty() {
    Property p;
    p.line = xml_.lineNumber();
    p.name = attribute("name");
    if (p.name.empty()) fail("a <property> without a name");
    while (xml_.readNextStartElement()) {
        // Tested when a further child turns up: <string> followed by <bool> fails, for the first
        // has already set the kind. A property with no child at all keeps the kind None.
        if (p.value.kind != Value::None) fail("property \"" + p.name + "\" has more than one value");
        p.value = readValue(p.name);
    }
    check();
    return p;
}

// Here kind refers to the reader's current element, so it is compared before any branch moves the
// reader on. The rect branch copies each part's name into a string, because it needs the name
// again after number() has advanced.
UiReader::Value UiReader::readValue(const std::string& property) {
    Value v;
    auto kind = xml_.name();
    if (kind == u"string" || kind == u"cstring") {
        v.kind = Value::String;
        v.text = text();
    } else if (kind == u"bool") {
        v.kind = Value::Bool;
        std::string t = text();
        if (t != "true" && t != "false")
            fail("property \"" + property + "\": \"" + t + "\" is not true or false");
        v.flag = t == "true";
    } else if (kind == u"number" || kind == u"double" || kind == u"float") {
        v.kind = Value::Number;
        v.number = number("property \"" + property + "\":");
    } else if (kind == u"set" || kind == u"enum") {
        // Kept as raw text, because what the names mean depends on the property; the builder
        // interprets them.
        v.kind = Value::Flags;
        v.text = text();
    } else if (kind == u"rect" || kind == u"rectf") {
        v.kind = Value::Rect;
        std::set<std::string> seen;
        while (xml_.readNextStartElement()) {
            std::string part = xml_.name().toString().toStdString();
            double n = number("rect " + part);
            if (part == "x")
                v.rect.origin.x = n;
            else if (part == "y")
                v.rect.origin.y = n;
            else if (part == "width")
                v.rect.size.width = n;
            else if (part == "height")
                v.rect.size.height = n;
            else
                fail("rect has an unknown part <" + part + ">");
            seen.insert(part);
        }
        check();
        // Counts distinct parts, so a repeated one cannot stand in for a missing one: x, x, y and
        // width make three, and the rect is refused.
        if (seen.size() != 4) fail("property \"" + property + "\": a rect needs x, y, width and height");
    } else if (kind == u"font") {
        v.kind = Value::Font;
        // Both bold and fontweight set the same flag, so the later of them in the file decides.
        // Other parts, such as the family, are skipped.
        while (xml_.readNextStartElement()) {
            auto part = xml_.name();
            if (part == u"pointsize" || part == u"pointsizef") {
                v.pointSize = number("font point size");
            } else if (part == u"bold") {
                v.bold = text() == "true";
            } else if (part == u"fontweight") { // Designer of Qt 6 writes the weight by name
                std::string weight = text();
                v.bold =
                    weight == "DemiBold" || weight == "Bold" || weight == "ExtraBold" || weight == "Black";
            } else {
                xml_.skipCurrentElement();
            }
        }
        check();
    } else {
        // The value keeps the kind None. If the property is one the builder does apply, its kind
        // check rejects it there with the line of the property.
        xml_.skipCurrentElement(); // a value kind no supported property takes (color, pixmap, size …)
        check();
    }
    return v;
}

// Appends to out, so several <connections> elements add up.
void UiReader::readConnections(std::vector<Connection>& out) {
    while (xml_.readNextStartElement()) {
        if (xml_.name() != u"connection") {
            xml_.skipCurrentElement();
            continue;
        }
        Connection c;
        c.line = xml_.lineNumber();
        while (xml_.readNextStartElement()) {
            auto part = xml_.name();
            if (part == u"sender")
                c.sender = text();
            else if (part == u"signal")
                c.signal = text();
            else if (part == u"receiver")
                c.receiver = text();
            else if (part == u"slot")
                c.slot = text();
            else
                xml_.skipCurrentElement(); // hints
        }
        check();
        // Thrown directly with the stored line, since the reader has by now moved on to the
        // closing tag. The signal may be missing, as the loader connects by sender, receiver and
        // slot alone.
        if (c.sender.empty() || c.receiver.empty() || c.slot.empty())
            throw NibLoadError{c.line, "a <connection> needs a sender, a receiver and a slot"};
        out.push_back(std::move(c));
    }
    check();
}

// Parses without regard to the locale, so the decimal sign is always a point. from_chars accepts
// neither leading blanks nor a plus sign, so both are removed first: " +12.5 " gives 12.5.
std::optional<double> UiReader::parseNumber(const std::string& s) {
    std::string_view v(s);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front())))
        v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back())))
        v.remove_suffix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // The whole text must be used up: "12px" stops at the p and gives nullopt, as do empty text
    // and a value out of range such as 1e999. "inf" and "nan" do parse, so a caller that needs a
    // finite number has to test for it.
    if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
    return d;
}

} // namespace ql::appkit
