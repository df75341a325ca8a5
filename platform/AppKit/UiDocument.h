// SPDX-License-Identifier: MIT
// UiDocument: a layout file (Qt Designer's .ui) as the nib loader reads it, before any object exists: the
// top-level widgets with their properties, items and children, and the connections. [main-thread]
#pragma once

#include "Foundation/NSGeometry.h"

#include <QtGlobal>

#include <memory>
#include <string>
#include <vector>

namespace ql::appkit {

struct UiDocument {
    struct Value {
        enum Kind { None, String, Bool, Number, Rect, Font, Flags } kind = None;
        std::string text; // String, Flags ("Qt::AlignRight|Qt::AlignVCenter")
        bool flag = false;
        double number = 0;
        NSRect rect;
        double pointSize = 0; // Font: 0 when not given
        bool bold = false;
    };

    struct Property {
        std::string name;
        Value value;
        qint64 line = 0;
    };

    // A pop-up button's menu item.
    struct Item {
        std::vector<Property> properties;
    };

    struct Widget {
        std::string className, name;
        qint64 line = 0;
        std::vector<Property> properties;
        std::vector<Item> items;
        std::vector<std::unique_ptr<Widget>> children;

        const Property* property(const char* n) const {
            for (const auto& p : properties)
                if (p.name == n) return &p;
            return nullptr;
        }
    };

    struct Connection {
        std::string sender, signal, receiver, slot;
        qint64 line = 0;
    };

    std::vector<std::unique_ptr<Widget>> topLevel;
    std::vector<Connection> connections;
};

} // namespace ql::appkit
