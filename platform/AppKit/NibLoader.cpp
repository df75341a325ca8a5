// SPDX-License-Identifier: MIT
// The layout (nib) loader: reads a Qt Designer .ui file at run time and builds our views from it through the
// class registry, then connects outlets and actions by name. [main-thread]
//
// Loading runs in three steps so that a failure leaves nothing behind: read the whole file into a
// description (no object exists yet), make every object, check every connection; only then are outlets and
// actions set, the owner's outlets last.
#include "AppKit/AppKitPrivate.h"

#include <QFile>
#include <QFont>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace {

// What went wrong in a layout goes to Qt's log, which a program routes as it routes Qt's own messages
// (standard error by default): a host that reports the view's own failure in its own words keeps its
// output to those words.
__attribute__((format(printf, 1, 2))) void diagnose(const char* format, ...) {
    char text[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    qWarning("%s", line.c_str());
}

// ---- The description read from the file -----------------------------------------------------------------

struct UiValue {
    enum Kind { None, String, Bool, Number, Rect, Font, Flags } kind = None;
    std::string text; // String, Flags ("Qt::AlignRight|Qt::AlignVCenter")
    bool flag = false;
    double number = 0;
    NSRect rect;
    double pointSize = 0; // Font: 0 when not given
    bool bold = false;
};

struct UiProperty {
    std::string name;
    UiValue value;
    qint64 line = 0;
};

struct UiItem {
    std::vector<UiProperty> properties;
};

struct UiWidget {
    std::string className, name;
    qint64 line = 0;
    std::vector<UiProperty> properties;
    std::vector<UiItem> items;
    std::vector<std::unique_ptr<UiWidget>> children;

    const UiProperty* property(const char* n) const {
        for (const auto& p : properties)
            if (p.name == n) return &p;
        return nullptr;
    }
};

struct UiConnection {
    std::string sender, signal, receiver, slot;
    qint64 line = 0;
};

struct UiDocument {
    std::vector<std::unique_ptr<UiWidget>> topLevel;
    std::vector<UiConnection> connections;
};

// A failure with the line it was found at; the loader prints "<file>:<line>: <what>".
struct LoadError {
    qint64 line;
    std::string what;
};

std::optional<double> parseNumber(const std::string& s) {
    std::string_view v(s);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front())))
        v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back())))
        v.remove_suffix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
    return d;
}

class UiReader {
  public:
    explicit UiReader(const QByteArray& bytes) : xml_(bytes) {}

    UiDocument read() {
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
        check();
        if (doc.topLevel.empty()) fail("the layout has no <widget>");
        return doc;
    }

  private:
    [[noreturn]] void fail(const std::string& what) { throw LoadError{xml_.lineNumber(), what}; }
    std::string xmlError() const { return "malformed XML: " + xml_.errorString().toStdString(); }
    void check() {
        if (xml_.hasError()) fail(xmlError());
    }
    std::string attribute(const char* name) const {
        return xml_.attributes().value(name).toString().toStdString();
    }
    std::string text() {
        std::string t = xml_.readElementText().toStdString();
        check();
        return t;
    }
    double number(const std::string& what) {
        std::string t = text();
        std::optional<double> v = parseNumber(t);
        if (!v) fail(what + " \"" + t + "\" is not a number");
        return *v;
    }

    std::unique_ptr<UiWidget> readWidget(int depth = 0) {
        // Views nest a few levels deep; a file nesting thousands is broken and must not exhaust the stack.
        if (depth > kMaxDepth) fail("widgets nest more than " + std::to_string(kMaxDepth) + " levels deep");
        auto w = std::make_unique<UiWidget>();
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

    UiItem readItem() {
        UiItem item;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"property")
                item.properties.push_back(readProperty());
            else
                xml_.skipCurrentElement();
        }
        check();
        return item;
    }

    UiProperty readProperty() {
        UiProperty p;
        p.line = xml_.lineNumber();
        p.name = attribute("name");
        if (p.name.empty()) fail("a <property> without a name");
        while (xml_.readNextStartElement()) {
            if (p.value.kind != UiValue::None) fail("property \"" + p.name + "\" has more than one value");
            p.value = readValue(p.name);
        }
        check();
        return p;
    }

    UiValue readValue(const std::string& property) {
        UiValue v;
        auto kind = xml_.name();
        if (kind == u"string" || kind == u"cstring") {
            v.kind = UiValue::String;
            v.text = text();
        } else if (kind == u"bool") {
            v.kind = UiValue::Bool;
            std::string t = text();
            if (t != "true" && t != "false")
                fail("property \"" + property + "\": \"" + t + "\" is not true or false");
            v.flag = t == "true";
        } else if (kind == u"number" || kind == u"double" || kind == u"float") {
            v.kind = UiValue::Number;
            v.number = number("property \"" + property + "\":");
        } else if (kind == u"set" || kind == u"enum") {
            v.kind = UiValue::Flags;
            v.text = text();
        } else if (kind == u"rect" || kind == u"rectf") {
            v.kind = UiValue::Rect;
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
            if (seen.size() != 4) fail("property \"" + property + "\": a rect needs x, y, width and height");
        } else if (kind == u"font") {
            v.kind = UiValue::Font;
            while (xml_.readNextStartElement()) {
                auto part = xml_.name();
                if (part == u"pointsize" || part == u"pointsizef") {
                    v.pointSize = number("font point size");
                } else if (part == u"bold") {
                    v.bold = text() == "true";
                } else if (part == u"fontweight") { // Designer of Qt 6 writes the weight by name
                    std::string weight = text();
                    v.bold = weight == "DemiBold" || weight == "Bold" || weight == "ExtraBold" ||
                             weight == "Black";
                } else {
                    xml_.skipCurrentElement();
                }
            }
            check();
        } else {
            xml_.skipCurrentElement(); // a value kind no supported property takes (color, pixmap, size …)
            check();
        }
        return v;
    }

    void readConnections(std::vector<UiConnection>& out) {
        while (xml_.readNextStartElement()) {
            if (xml_.name() != u"connection") {
                xml_.skipCurrentElement();
                continue;
            }
            UiConnection c;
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
            if (c.sender.empty() || c.receiver.empty() || c.slot.empty())
                throw LoadError{c.line, "a <connection> needs a sender, a receiver and a slot"};
            out.push_back(std::move(c));
        }
        check();
    }

    static constexpr int kMaxDepth = 64;
    QXmlStreamReader xml_;
};

// ---- Property values
// ---------------------------------------------------------------------------------------

std::optional<int> parseAlignment(const std::string& flags) {
    static const std::map<std::string, int> names = {
        {"Qt::AlignLeft", Qt::AlignLeft},         {"Qt::AlignLeading", Qt::AlignLeading},
        {"Qt::AlignRight", Qt::AlignRight},       {"Qt::AlignTrailing", Qt::AlignTrailing},
        {"Qt::AlignHCenter", Qt::AlignHCenter},   {"Qt::AlignJustify", Qt::AlignJustify},
        {"Qt::AlignTop", Qt::AlignTop},           {"Qt::AlignBottom", Qt::AlignBottom},
        {"Qt::AlignVCenter", Qt::AlignVCenter},   {"Qt::AlignCenter", Qt::AlignCenter},
        {"Qt::AlignAbsolute", Qt::AlignAbsolute}, {"Qt::AlignBaseline", Qt::AlignBaseline}};
    int result = 0;
    size_t start = 0;
    while (start <= flags.size()) {
        size_t bar = flags.find('|', start);
        std::string name = flags.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
            name.erase(0, 1);
        auto it = names.find(name);
        if (it == names.end()) return std::nullopt;
        result |= it->second;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return result;
}

// The loader's own temporaries are autoreleased into the pool around loading.
NSString* str(const std::string& s) {
    return NSString::stringWithStdString(s);
}

class Builder {
  public:
    std::vector<NSView*> topLevel;          // one reference each, the nib's
    std::map<std::string, NSView*> byName;  // every named object
    std::map<const NSView*, NSView*> topOf; // each object's top-level object
    std::map<const NSView*, qint64> lineOf; // where each object is described

    ~Builder() {
        for (NSView* v : topLevel)
            v->release();
    }

    void build(const UiWidget& w, NSView* parent, NSView* top) {
        Class cls = objc_getClass(w.className.c_str());
        if (!cls)
            throw LoadError{w.line,
                            "unknown class \"" + w.className + "\" (no class of that name is registered)"};
        if (!cls->isSubclassOfClass(NSView::class_()))
            throw LoadError{w.line, "class \"" + w.className + "\" is not a view"};
        if (!w.name.empty() && byName.count(w.name))
            throw LoadError{w.line, "two objects are named \"" + w.name + "\""};

        NSRect frame;
        if (const UiProperty* g = w.property("geometry")) {
            if (g->value.kind != UiValue::Rect)
                throw LoadError{g->line, "geometry of \"" + w.name + "\" is not a rect"};
            frame = g->value.rect;
        }
        id object = cls->alloc();
        auto* view = dynamic_cast<NSView*>(object);
        if (!view) {
            if (object) object->release();
            throw LoadError{w.line, "class \"" + w.className + "\" cannot be instantiated"};
        }
        NSView* initialised = nullptr;
        std::string raised;
        try {
            initialised = view->initWithFrame(frame);
        } catch (const NSException& e) {
            raised = std::string(": ") + (e.reason() ? e.reason()->UTF8String() : "");
        } catch (const std::exception& e) {
            raised = std::string(": ") + e.what();
        }
        if (initialised != view) {
            view->release();
            throw LoadError{w.line,
                            "initWithFrame: of \"" + w.name + "\" (" + w.className + ") failed" + raised};
        }
        // From here the object is held: by its parent, or as a top-level object by this builder.
        if (parent) {
            parent->addSubview(view);
            const bool added = view->superview() == parent;
            view->release();
            if (!added) throw LoadError{w.line, "\"" + w.name + "\" cannot be added to its parent view"};
        } else {
            topLevel.push_back(view);
            top = view;
        }
        if (!w.name.empty()) byName[w.name] = view;
        topOf[view] = top;
        lineOf[view] = w.line;

        apply(w, view);
        for (const auto& child : w.children)
            build(*child, view, top);
    }

  private:
    [[noreturn]] static void badValue(const UiWidget& w, const UiProperty& p, const char* expected) {
        throw LoadError{p.line, "property \"" + p.name + "\" of \"" + w.name + "\" needs " + expected};
    }
    static double numberOf(const UiWidget& w, const UiProperty& p) {
        if (p.value.kind == UiValue::Number) return p.value.number;
        if (p.value.kind == UiValue::String)
            if (std::optional<double> v = parseNumber(p.value.text)) return *v;
        badValue(w, p, "a number");
    }
    static bool boolOf(const UiWidget& w, const UiProperty& p) {
        if (p.value.kind != UiValue::Bool) badValue(w, p, "true or false");
        return p.value.flag;
    }
    static const std::string& stringOf(const UiWidget& w, const UiProperty& p) {
        if (p.value.kind != UiValue::String) badValue(w, p, "a string");
        return p.value.text;
    }

    // Settings that others depend on go first: a text field's format before its text, a stepper's limits
    // before its value.
    static void apply(const UiWidget& w, NSView* view) {
        auto* field = dynamic_cast<NSTextField*>(view);
        auto* stepper = dynamic_cast<NSStepper*>(view);
        auto* popUp = dynamic_cast<NSPopUpButton*>(view);
        auto* control = dynamic_cast<NSControl*>(view);
        if (!w.items.empty() && !popUp)
            throw LoadError{w.line, "\"" + w.name + "\" has <item>s but is no pop-up button"};

        static const char* const order[] = {
            "editable", "numberFormat", "minValue", "maxValue",     "increment", "valueWraps", "alignment",
            "font",     "text",         "value",    "currentIndex", "toolTip",   "enabled"};
        for (const char* name : order) {
            if (std::string_view(name) == "currentIndex") addItems(w, popUp);
            const UiProperty* p = w.property(name);
            if (!p) continue;
            std::string_view n = name;
            if (n == "editable" && field) {
                field->setEditable(boolOf(w, *p));
            } else if (n == "numberFormat" && field) {
                std::string why;
                const std::string& format = stringOf(w, *p);
                if (!format.empty() && ql::appkit::parseNumberFormat(format, &why).format.empty())
                    throw LoadError{p->line,
                                    "number format \"" + format + "\" of \"" + w.name + "\": " + why};
                field->setNumberFormat(format);
            } else if (n == "minValue" && stepper) {
                stepper->setMinValue(numberOf(w, *p));
            } else if (n == "maxValue" && stepper) {
                stepper->setMaxValue(numberOf(w, *p));
            } else if (n == "increment" && stepper) {
                stepper->setIncrement(numberOf(w, *p));
            } else if (n == "valueWraps" && stepper) {
                stepper->setValueWraps(boolOf(w, *p));
            } else if (n == "alignment" && field) {
                if (p->value.kind != UiValue::Flags) badValue(w, *p, "alignment flags");
                std::optional<int> a = parseAlignment(p->value.text);
                if (!a)
                    throw LoadError{p->line,
                                    "alignment \"" + p->value.text + "\" of \"" + w.name + "\" is unknown"};
                field->setAlignment(*a);
            } else if (n == "font") {
                if (p->value.kind != UiValue::Font) badValue(w, *p, "a font");
                if (field && p->value.pointSize > 0) {
                    field->setFontPointSize(p->value.pointSize, p->value.bold);
                } else if (QWidget* q = view->qtWidget()) {
                    QFont font = q->font();
                    if (p->value.pointSize > 0 && p->value.pointSize <= 1000)
                        font.setPointSizeF(p->value.pointSize);
                    font.setBold(p->value.bold);
                    q->setFont(font);
                }
            } else if (n == "text" && field) {
                field->setStringValue(str(stringOf(w, *p)));
            } else if (n == "value" && control) {
                control->setDoubleValue(numberOf(w, *p));
            } else if (n == "currentIndex" && popUp) {
                const double index = numberOf(w, *p);
                popUp->selectItemAtIndex(index >= 0 && index < 1e9 ? static_cast<NSInteger>(index) : -1);
            } else if (n == "toolTip") {
                view->setToolTip(str(stringOf(w, *p)));
            } else if (n == "enabled") {
                bool enabled = boolOf(w, *p);
                if (control)
                    control->setEnabled(enabled);
                else if (QWidget* q = view->qtWidget())
                    q->setEnabled(enabled);
            }
        }
    }

    static void addItems(const UiWidget& w, NSPopUpButton* popUp) {
        if (!popUp) return;
        for (const UiItem& item : w.items) {
            std::string title, tip;
            bool hasTip = false;
            for (const UiProperty& p : item.properties) {
                if (p.name == "text") title = stringOf(w, p);
                if (p.name == "toolTip") tip = stringOf(w, p), hasTip = true;
            }
            popUp->addItemWithTitle(str(title));
            if (hasTip) popUp->itemAtIndex(popUp->numberOfItems() - 1)->setToolTip(str(tip));
        }
    }
};

// "iaTuningChanged(id)" and "iaTuningChanged:" name the action "iaTuningChanged:"; "refresh()" names
// "refresh".
std::string selectorForSlot(const std::string& slot) {
    size_t paren = slot.find('(');
    if (paren == std::string::npos) return slot;
    std::string name = slot.substr(0, paren);
    std::string args = slot.substr(paren + 1);
    if (!args.empty() && args.back() == ')') args.pop_back();
    bool takesArgument = args.find_first_not_of(" \t") != std::string::npos;
    return takesArgument && (name.empty() || name.back() != ':') ? name + ":" : name;
}

bool load(const std::string& path, id owner) {
    auto report = [&](qint64 line, const std::string& what) {
        if (line > 0)
            diagnose("NSBundleLoadNibNamed: %s:%lld: %s\n", path.c_str(), static_cast<long long>(line),
                     what.c_str());
        else
            diagnose("NSBundleLoadNibNamed: %s: %s\n", path.c_str(), what.c_str());
        return false;
    };
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return report(0, "cannot be read: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();

    NSAutoreleasePool pool;
    try {
        UiDocument doc = UiReader(bytes).read();
        Builder b;
        for (const auto& w : doc.topLevel)
            b.build(*w, nullptr, nullptr);

        // Check every connection before any is made.
        struct Action {
            NSControl* sender;
            id target;
            std::string selector;
        };
        std::vector<Action> actions;
        for (const UiConnection& c : doc.connections) {
            auto sender = b.byName.find(c.sender);
            auto receiver = b.byName.find(c.receiver);
            if (sender == b.byName.end())
                throw LoadError{c.line, "connection from unknown object \"" + c.sender + "\""};
            if (receiver == b.byName.end())
                throw LoadError{c.line, "connection to unknown object \"" + c.receiver + "\""};
            auto* control = dynamic_cast<NSControl*>(sender->second);
            if (!control) throw LoadError{c.line, "\"" + c.sender + "\" sends no actions: it is no control"};
            std::string sel = selectorForSlot(c.slot);
            if (!receiver->second->respondsToSelector(sel.c_str())) {
                std::string withArgument = sel + ":";
                if (sel.back() == ':' || !receiver->second->respondsToSelector(withArgument.c_str()))
                    throw LoadError{c.line, "\"" + c.receiver + "\" (" +
                                                receiver->second->getClass()->name() + ") has no action \"" +
                                                sel + "\""};
                sel = withArgument;
            }
            actions.push_back({control, receiver->second, sel});
        }

        // Outlets inside the layout: each named object into its top-level object's outlet of that name.
        for (const auto& [name, view] : b.byName) {
            NSView* top = b.topOf[view];
            if (top == view) continue;
            const ObjCClass::OutletSetter* setter = top->getClass()->outletNamed(name);
            if (setter && !(*setter)(top, view))
                throw LoadError{b.lineOf[view], "outlet \"" + name + "\" of " + top->getClass()->name() +
                                                    " cannot hold a " + view->getClass()->name()};
        }
        for (const Action& a : actions) {
            a.sender->setTarget(a.target);
            a.sender->setAction(a.selector.c_str());
        }

        // The owner's outlets last: on a failure here the ones already set are cleared again.
        std::vector<const ObjCClass::OutletSetter*> ownerSet;
        std::vector<NSView*> kept;
        for (NSView* top : b.topLevel) {
            std::string name;
            for (const auto& [n, v] : b.byName)
                if (v == top) name = n;
            const ObjCClass::OutletSetter* setter =
                owner && !name.empty() ? owner->getClass()->outletNamed(name) : nullptr;
            if (!setter) {
                diagnose("NSBundleLoadNibNamed: %s: top-level object \"%s\" fills no outlet of the owner; "
                         "it is released\n",
                         path.c_str(), name.c_str());
                continue;
            }
            if (!(*setter)(owner, top)) {
                for (const auto* s : ownerSet)
                    (*s)(owner, nullptr);
                throw LoadError{b.lineOf[top], "outlet \"" + name + "\" of the owner (" +
                                                   owner->getClass()->name() + ") cannot hold a " +
                                                   top->getClass()->name()};
            }
            ownerSet.push_back(setter);
            kept.push_back(top);
        }
        // The owner now holds the nib's reference of each top-level object it took.
        for (NSView* top : kept)
            std::erase(b.topLevel, top);
        return true;
    } catch (const LoadError& e) {
        return report(e.line, e.what);
    }
}

} // namespace

bool NSBundleLoadNibFile(NSString* path, id owner) {
    if (!path || path->stdString().empty()) {
        diagnose("NSBundleLoadNibNamed: no layout file given\n");
        return false;
    }
    return load(path->stdString(), owner);
}

bool NSBundleLoadNibNamed(NSString* name, id owner) {
    if (!name || name->stdString().empty()) {
        diagnose("NSBundleLoadNibNamed: no layout name given\n");
        return false;
    }
    NSAutoreleasePool pool;
    NSString* type = NSString::stringWithUTF8String("ui");
    NSString* path = nullptr;
    if (owner)
        if (NSBundle* bundle = NSBundle::bundleForClass(owner->getClass()))
            path = bundle->pathForResource(name, type);
    if (!path)
        if (NSBundle* main = NSBundle::mainBundle()) path = main->pathForResource(name, type);
    if (!path) {
        diagnose("NSBundleLoadNibNamed: no layout \"%s.ui\" in the bundle of %s or in the main bundle\n",
                 name->UTF8String(), owner ? owner->getClass()->name().c_str() : "(no owner)");
        return false;
    }
    return load(path->stdString(), owner);
}
