// SPDX-License-Identifier: MIT
// The layout (nib) loader: reads a Qt Designer .ui file at run time (UiReader) and builds our views from it
// through the class registry (NibBuilder), then connects outlets and actions by name. [main-thread]
//
// Loading runs in three steps so that a failure leaves nothing behind: read the whole file into a
// description (no object exists yet), make every object, check every connection; only then are outlets and
// actions set, the owner's outlets last.
#include "AppKit/AppKitPrivate.h"
#include "AppKit/NibBuilder.h"
#include "AppKit/NibLoadError.h"
#include "AppKit/UiReader.h"

#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ql::appkit::NibBuilder;
using ql::appkit::NibLoadError;
using ql::appkit::UiDocument;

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

// "iaTuningChanged(id)" and "iaTuningChanged:" name the action "iaTuningChanged:"; "refresh()" names
// "refresh".
std::string selectorForSlot(const std::string& slot) {
    size_t paren = slot.find('(');
    if (paren == std::string::npos) return slot;
    std::string name = slot.substr(0, paren);
    std::string args = slot.substr(paren + 1);
    if (!args.empty() && args.back() == ')') args.pop_back();
    // Blanks between the parentheses are no argument: "refresh( )" leaves " " and names "refresh",
    // while "iaTuningChanged(id)" leaves "id" and gets the colon. A name that already ends in a
    // colon does not get a second one.
    bool takesArgument = args.find_first_not_of(" \t") != std::string::npos;
    return takesArgument && (name.empty() || name.back() != ':') ? name + ":" : name;
}

// A connection checked against the objects made: the control, its target and the action's selector.
struct Action {
    NSControl* sender;
    id target;
    std::string selector;
};

// Every connection checked before any is made: both ends exist, the sender is a control and the receiver
// answers the slot (written with or without its argument).
std::vector<Action> checkConnections(const UiDocument& doc, const NibBuilder& b) {
    std::vector<Action> actions;
    for (const UiDocument::Connection& c : doc.connections) {
        auto sender = b.byName.find(c.sender);
        auto receiver = b.byName.find(c.receiver);
        if (sender == b.byName.end())
            throw NibLoadError{c.line, "connection from unknown object \"" + c.sender + "\""};
        if (receiver == b.byName.end())
            throw NibLoadError{c.line, "connection to unknown object \"" + c.receiver + "\""};
        auto* control = dynamic_cast<NSControl*>(sender->second);
        if (!control) throw NibLoadError{c.line, "\"" + c.sender + "\" sends no actions: it is no control"};
        std::string sel = selectorForSlot(c.slot);
        if (!receiver->second->respondsToSelector(sel.c_str())) {
            std::string withArgument = sel + ":";
            if (sel.back() == ':' || !receiver->second->respondsToSelector(withArgument.c_str()))
                throw NibLoadError{c.line, "\"" + c.receiver + "\" (" + receiver->second->getClass()->name() +
                                               ") has no action \"" + sel + "\""};
            sel = withArgument;
        }
        actions.push_back({control, receiver->second, sel});
    }
    return actions;
}

// Outlets inside the layout: each named object into its top-level object's outlet of that name.
void connectLayoutOutlets(NibBuilder& b) {
    for (const auto& [name, view] : b.byName) {
        NSView* top = b.topOf[view];
        if (top == view) continue;
        const ObjCClass::OutletSetter* setter = top->getClass()->outletNamed(name);
        if (setter && !(*setter)(top, view))
            throw NibLoadError{b.lineOf[view], "outlet \"" + name + "\" of " + top->getClass()->name() +
                                                   " cannot hold a " + view->getClass()->name()};
    }
}

// The owner's outlets last: on a failure here the ones already set are cleared again. The owner then holds
// the nib's reference of each top-level object it took; the builder releases the others.
void connectOwnerOutlets(NibBuilder& b, id owner, const std::string& path) {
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
            throw NibLoadError{b.lineOf[top], "outlet \"" + name + "\" of the owner (" +
                                                  owner->getClass()->name() + ") cannot hold a " +
                                                  top->getClass()->name()};
        }
        ownerSet.push_back(setter);
        kept.push_back(top);
    }
    for (NSView* top : kept)
        std::erase(b.topLevel, top);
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
        UiDocument doc = ql::appkit::UiReader(bytes).read();
        NibBuilder b;
        for (const auto& w : doc.topLevel)
            b.build(*w, nullptr, nullptr);
        const std::vector<Action> actions = checkConnections(doc, b);
        connectLayoutOutlets(b);
        for (const Action& a : actions) {
            a.sender->setTarget(a.target);
            a.sender->setAction(a.selector.c_str());
        }
        connectOwnerOutlets(b, owner, path);
        return true;
    } catch (const NibLoadError& e) {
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
