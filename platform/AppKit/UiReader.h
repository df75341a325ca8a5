// SPDX-License-Identifier: MIT
// UiReader: the reader of the layout file, from its bytes to a UiDocument; every fault is a NibLoadError
// with its line. [main-thread]
#pragma once

#include "AppKit/NibLoadError.h"
#include "AppKit/UiDocument.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ql::appkit {

class UiReader {
  public:
    using Value = UiDocument::Value;
    using Property = UiDocument::Property;
    using Item = UiDocument::Item;
    using Widget = UiDocument::Widget;
    using Connection = UiDocument::Connection;

    explicit UiReader(const QByteArray& bytes) : xml_(bytes) {}

    // The whole document, or a NibLoadError at the first fault.
    UiDocument read();

    // A number as the layout file writes it (white space around it, a leading '+'), or nullopt.
    static std::optional<double> parseNumber(const std::string& s);

  private:
    [[noreturn]] void fail(const std::string& what) { throw NibLoadError{xml_.lineNumber(), what}; }
    std::string xmlError() const { return "malformed XML: " + xml_.errorString().toStdString(); }
    void check();
    std::string attribute(const char* name) const;
    std::string text();
    double number(const std::string& what);

    std::unique_ptr<Widget> readWidget(int depth = 0);
    Item readItem();
    Property readProperty();
    Value readValue(const std::string& property);
    void readConnections(std::vector<Connection>& out);

    // Views nest a few levels deep; a file nesting thousands is broken and must not exhaust the stack.
    static constexpr int kMaxDepth = 64;
    QXmlStreamReader xml_;
};

} // namespace ql::appkit
