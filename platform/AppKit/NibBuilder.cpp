// SPDX-License-Identifier: MIT
// NibBuilder: each widget made through the class registry with initWithFrame:, and its properties applied
// in the order they depend on one another. [main-thread]
#include "AppKit/NibBuilder.h"

#include "AppKit/AppKitPrivate.h"
#include "AppKit/NibLoadError.h"
#include "AppKit/UiReader.h"

#include <QFont>
#include <QWidget>

#include <cctype>
#include <optional>
#include <string_view>

namespace ql::appkit {

namespace {

// Splits the text at each '|', trims every piece and ORs together the values found for it.
// "Qt::AlignRight|Qt::AlignVCenter" gives 0x02 | 0x80 = 0x82. One unknown name rejects the whole
// text, so a misspelt flag becomes a load error in apply rather than a partly applied alignment.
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
    // The bound is <= so that an empty piece is looked up too: empty text, or the nothing after a
    // trailing '|', matches no name and gives nullopt.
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

} // namespace

NibBuilder::~NibBuilder() {
    // After a successful load, connectOwnerOutlets has already erased the views the owner took, so
    // only the unclaimed ones are released here. Subviews go with their parents.
    for (NSView* v : topLevel)
        v->release();
}

// Works depth first: a view is made, owned, registered and given its properties before its
// children are built. The loader passes null for both parent and top; a top-level view then
// becomes its own top, and the recursion hands that same top to every descendant.
void NibBuilder::build(const Widget& w, NSView* parent, NSView* top) {
    Class cls = objc_getClass(w.className.c_str());
    if (!cls)
        throw NibLoadError{w.line,
                           "unknown class \"" + w.className + "\" (no class of that name is registered)"};
    // Tested on the class, before alloc, so that a class of the wrong kind never gets an instance
    // that would need releasing.
    if (!cls->isSubclassOfClass(NSView::class_()))
        throw NibLoadError{w.line, "class \"" + w.className + "\" is not a view"};
    // Connections and outlets find objects through byName, so a name must be unique across the
    // whole layout, not just among siblings. Unnamed widgets may repeat, but nothing can refer to
    // them.
    if (!w.name.empty() && byName.count(w.name))
        throw NibLoadError{w.line, "two objects are named \"" + w.name + "\""};

    // Without a geometry property the view is initialised with the default-constructed rect.
    NSRect frame;
    if (const Property* g = w.property("geometry")) {
        if (g->value.kind != Value::Rect)
            throw NibLoadError{g->line, "geometry of \"" + w.name + "\" is not a rect"};
        frame = g->value.rect;
    }
    // alloc gives this function one reference. Each path below must either release it or hand it
    // on exactly once.
    id object = cls->alloc();
    auto* view = dynamic_cast<NSView*>(object);
    if (!view) {
        if (object) object->release();
        throw NibLoadError{w.line, "class \"" + w.className + "\" cannot be instantiated"};
    }
    // An exception from the initialiser leaves this null, so throwing and returning null end in
    // the same branch below, which releases the view. The exception's reason only lengthens the
    // error message.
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
        throw NibLoadError{w.line,
                           "initWithFrame: of \"" + w.name + "\" (" + w.className + ") failed" + raised};
    }
    // From here the object is held: by its parent, or as a top-level object by this builder.
    if (parent) {
        // addSubview retains the view, so releasing the alloc reference leaves the parent as its
        // owner. The superview is compared before that release, because a view the parent did not
        // take may be destroyed by it.
        parent->addSubview(view);
        const bool added = view->superview() == parent;
        view->release();
        if (!added) throw NibLoadError{w.line, "\"" + w.name + "\" cannot be added to its parent view"};
    } else {
        // No retain here: the alloc reference itself moves into topLevel, and the destructor or
        // the owner's outlet accounts for it later.
        topLevel.push_back(view);
        top = view;
    }
    // These maps hold plain pointers and keep nothing alive; they are usable only as long as the
    // views are owned elsewhere.
    if (!w.name.empty()) byName[w.name] = view;
    topOf[view] = top;
    lineOf[view] = w.line;

    apply(w, view);
    for (const auto& child : w.children)
        build(*child, view, top);
}

void NibBuilder::badValue(const Widget& w, const Property& p, const char* expected) {
    throw NibLoadError{p.line, "property \"" + p.name + "\" of \"" + w.name + "\" needs " + expected};
}

// A string that parses as a number is accepted as well, so a value written as <string>2.5</string>
// works like <double>2.5</double>. badValue never returns, which is why no return follows it.
double NibBuilder::numberOf(const Widget& w, const Property& p) {
    if (p.value.kind == Value::Number) return p.value.number;
    if (p.value.kind == Value::String)
        if (std::optional<double> v = UiReader::parseNumber(p.value.text)) return *v;
    badValue(w, p, "a number");
}

bool NibBuilder::boolOf(const Widget& w, const Property& p) {
    if (p.value.kind != Value::Bool) badValue(w, p, "true or false");
    return p.value.flag;
}

// The reference points into the document's own property, so it is valid only while the UiDocument
// lives.
const std::string& NibBuilder::stringOf(const Widget& w, const Property& p) {
    if (p.value.kind != Value::String) badValue(w, p, "a string");
    return p.value.text;
}

// Walks the fixed name list and looks each name up in the widget, so the order of properties in
// the file has no effect. A listed property that does not suit the view's class is passed over
// without an error, and names outside the list are never looked at.
void NibBuilder::apply(const Widget& w, NSView* view) {
    auto* field = dynamic_cast<NSTextField*>(view);
    auto* stepper = dynamic_cast<NSStepper*>(view);
    auto* popUp = dynamic_cast<NSPopUpButton*>(view);
    auto* control = dynamic_cast<NSControl*>(view);
    if (!w.items.empty() && !popUp)
        throw NibLoadError{w.line, "\"" + w.name + "\" has <item>s but is no pop-up button"};

    static const char* const order[] = {"editable",     "numberFormat", "minValue", "maxValue", "increment",
                                        "valueWraps",   "alignment",    "font",     "text",     "value",
                                        "currentIndex", "toolTip",      "enabled"};
    for (const char* name : order) {
        // Stands before the lookup so that the items are added even when the widget has no
        // currentIndex, and are already there when one is selected.
        if (std::string_view(name) == "currentIndex") addItems(w, popUp);
        const Property* p = w.property(name);
        if (!p) continue;
        std::string_view n = name;
        if (n == "editable" && field) {
            field->setEditable(boolOf(w, *p));
        } else if (n == "numberFormat" && field) {
            std::string why;
            const std::string& format = stringOf(w, *p);
            // An empty format skips the check and is passed on as it is. For any other, an empty
            // parsed format is the sign of failure, and why then holds the reason.
            if (!format.empty() && ql::appkit::parseNumberFormat(format, &why).format.empty())
                throw NibLoadError{p->line, "number format \"" + format + "\" of \"" + w.name + "\": " + why};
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
            if (p->value.kind != Value::Flags) badValue(w, *p, "alignment flags");
            std::optional<int> a = parseAlignment(p->value.text);
            if (!a)
                throw NibLoadError{p->line,
                                   "alignment \"" + p->value.text + "\" of \"" + w.name + "\" is unknown"};
            field->setAlignment(*a);
        } else if (n == "font") {
            if (p->value.kind != Value::Font) badValue(w, *p, "a font");
            // A text field takes size and weight together through its own setter. A field whose
            // font gives no size falls through to the Qt branch, which changes only the weight.
            if (field && p->value.pointSize > 0) {
                field->setFontPointSize(p->value.pointSize, p->value.bold);
            } else if (QWidget* q = view->qtWidget()) {
                QFont font = q->font();
                // A size of zero or above 1000 keeps the widget's present size; the weight is
                // still applied.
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
            // The range is tested before the cast because converting a double that does not fit an
            // integer is undefined. 2 selects item 2, while -3, 1e12 and NaN all become -1.
            popUp->selectItemAtIndex(index >= 0 && index < 1e9 ? static_cast<NSInteger>(index) : -1);
        } else if (n == "toolTip") {
            view->setToolTip(str(stringOf(w, *p)));
        } else if (n == "enabled") {
            bool enabled = boolOf(w, *p);
            // A control is switched through its own setEnabled; any other view has only its Qt
            // widget to switch.
            if (control)
                control->setEnabled(enabled);
            else if (QWidget* q = view->qtWidget())
                q->setEnabled(enabled);
        }
    }
}

// apply calls this for every widget, so null here simply means that the view is no pop-up button.
// Items that belong to another kind of view were already rejected there.
void NibBuilder::addItems(const Widget& w, NSPopUpButton* popUp) {
    if (!popUp) return;
    for (const Item& item : w.items) {
        std::string title, tip;
        bool hasTip = false;
        // An item without text gets an empty title, and of two properties with the same name the
        // later one wins. Other properties of an item are ignored.
        for (const Property& p : item.properties) {
            if (p.name == "text") title = stringOf(w, p);
            if (p.name == "toolTip") tip = stringOf(w, p), hasTip = true;
        }
        popUp->addItemWithTitle(str(title));
        // The item just added is the last one, hence count minus one: with three items in the menu
        // its index is 2.
        if (hasTip) popUp->itemAtIndex(popUp->numberOfItems() - 1)->setToolTip(str(tip));
    }
}

} // namespace ql::appkit
