// SPDX-License-Identifier: MIT
// Text fields: labels and editable fields, over Qt labels and line edits. [main-thread]
#pragma once

#include "AppKit/NSControl.h"

#include <string>

// A label or an editable field. An editable field with a number format shows its value with that format and
// sends its action when the user ends editing (Return or leaving the field).
class NSTextField : public NSControl {
    QL_DECLARE_CLASS(NSTextField)
  public:
    NSTextField();
    NSTextField* initWithFrame(NSRect frame) override;
    void setEditable(bool editable);
    bool isEditable() const;
    // printf-style format for a number shown in the field, such as "%.1f" or "%d Hz": one conversion of
    // d, i, f, F, e, E, g, G, a or A, with flags, width and precision. Empty for plain text. A format that is
    // not of that kind is refused (false, a line on standard error) and the field keeps its format.
    bool setNumberFormat(const std::string& format);
    const std::string& numberFormat() const { return numberFormat_; }
    void setAlignment(int qtAlignment);
    void setFontPointSize(double points, bool bold = false);

    float floatValue() const override; // the text's leading number, 0 when there is none
    void setFloatValue(float v) override;
    double doubleValue() const override;
    int intValue() const override;
    void setIntValue(int v) override; // shows the integer
    NSString* stringValue() const override;
    void setStringValue(NSString* s) override;

    // What a user's edit does: replaces the text and sends the action (tests and the host's key handling).
    // A field that is not editable or not enabled takes no user input.
    void userEnteredText(NSString* text);

  private:
    void showText(const std::string& text);
    void showNumber(double v, bool isFloat);
    std::string numberFormat_;
    // The number last set by code and the text it was shown as: while the text is unchanged, the value is
    // the number itself (a format that rounds does not change it), as a cell's object value is.
    double number_ = 0;
    std::string numberText_;
    bool hasNumber_ = false, numberIsFloat_ = false;
};
