// SPDX-License-Identifier: MIT
// NibBuilder: the object builder of the nib loader: from a UiDocument's widgets, the views with their
// properties set, and the names and lines the loader connects them by. [main-thread]
#pragma once

#include "AppKit/AppKit.h"
#include "AppKit/UiDocument.h"

#include <map>
#include <string>
#include <vector>

namespace ql::appkit {

class NibBuilder {
  public:
    using Value = UiDocument::Value;
    using Property = UiDocument::Property;
    using Item = UiDocument::Item;
    using Widget = UiDocument::Widget;

    std::vector<NSView*> topLevel;          // one reference each, the nib's
    std::map<std::string, NSView*> byName;  // every named object
    std::map<const NSView*, NSView*> topOf; // each object's top-level object
    std::map<const NSView*, qint64> lineOf; // where each object is described

    NibBuilder() = default;
    // Releases the top-level objects still held: all of them when loading fails.
    ~NibBuilder();
    NibBuilder(const NibBuilder&) = delete;
    NibBuilder& operator=(const NibBuilder&) = delete;

    // Makes the object `w` describes and its children, each added to its parent (or held here when it is a
    // top-level one) as soon as it is made, so that a NibLoadError leaves nothing behind.
    void build(const Widget& w, NSView* parent, NSView* top);

  private:
    [[noreturn]] static void badValue(const Widget& w, const Property& p, const char* expected);
    static double numberOf(const Widget& w, const Property& p);
    static bool boolOf(const Widget& w, const Property& p);
    static const std::string& stringOf(const Widget& w, const Property& p);

    // Settings that others depend on go first: a text field's format before its text, a stepper's limits
    // before its value.
    static void apply(const Widget& w, NSView* view);

    static void addItems(const Widget& w, NSPopUpButton* popUp);
};

} // namespace ql::appkit
