// SPDX-License-Identifier: MIT
// NSTextField: a QLabel while not editable, a QLineEdit while editable, with an optional printf-style number
// format; the action goes out when the user ends editing. [main-thread]
#include "AppKit/AppKitPrivate.h"
#include "text/NumberText.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <cstdio>

// Shows a string or a number in a field with two faces and reads it back as text, double or int.
// The value setters end in showText or showNumber, and showNumber also remembers the number beside
// the exact text it produced. The numeric getters compare the visible text with that remembered
// text: a match gives the number itself, anything else is parsed from the text. A number format is
// checked when it is set, then parsed again for each number shown. User edits go on to
// deliverUserAction, which the setters do not call.
QL_CLASS(NSTextField, NSControl)

namespace ql::appkit {

// An empty format member in the result means refusal, since it is filled in only after the whole
// string has passed; callers test for that. The rewritten string goes to snprintf with a single
// argument, so "*" and foreign conversion letters must not get through.
NumberFormat parseNumberFormat(const std::string& format, std::string* why) {
    NumberFormat f;
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return NumberFormat{};
    };
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            f.rewritten += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            f.rewritten += "%%";
            ++i;
            continue;
        }
        size_t j = i + 1;
        // A leading 0 counts as a flag here, so "%05d" has the one-digit width 5.
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos)
            ++j;
        size_t digits = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
            ++j, ++digits;
        if (digits > 2) return fail("a width of more than two digits");
        if (j < format.size() && format[j] == '.') {
            ++j;
            digits = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
                ++j, ++digits;
            if (digits > 2) return fail("a precision of more than two digits");
        }
        if (j < format.size() && format[j] == 'l') ++j; // "%lf" is "%f"
        if (j >= format.size()) return fail("a conversion without its letter");
        char c = format[j];
        bool integer = c == 'd' || c == 'i';
        bool real = std::string_view("fFeEgGaA").find(c) != std::string_view::npos;
        if (!integer && !real) return fail("a conversion that is not d, i, f, F, e, E, g, G, a or A");
        // The text from "%" up to the letter, still with any "l", which is dropped next so that
        // the length fits the argument formatNumber passes: "%5ld" becomes "%5lld" for a long
        // long, and "%.2lf" becomes "%.2f" for a double.
        std::string spec = format.substr(i, j - i);
        if (!spec.empty() && spec.back() == 'l') spec.pop_back();
        f.rewritten += integer ? spec + "ll" + c : spec + c;
        f.integer = integer;
        ++conversions;
        i = j;
    }
    // Plain text such as "Hz" has no conversion and "%d/%d" has two; either would not match the
    // one argument supplied.
    if (conversions != 1) return fail("not exactly one number conversion");
    f.format = format;
    return f;
}

// Integer conversions round halves away from zero, so 2.5 under "%d" gives "3". The 9.2e18 bound
// lies just under the long long limit of about 9.223e18, which keeps llround in range.
std::string formatNumber(const NumberFormat& f, double value) {
    if (f.format.empty()) return quillane::text::shortestNumberText(value);
    char buf[256];
    int n;
    if (f.integer) {
        // Rounded, as a formatter without fraction digits shows a number; what no integer can hold is shown
        // as it is.
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
            return quillane::text::shortestNumberText(value);
        n = std::snprintf(buf, sizeof buf, f.rewritten.c_str(), static_cast<long long>(std::llround(value)));
    } else {
        n = std::snprintf(buf, sizeof buf, f.rewritten.c_str(), value);
    }
    if (n < 0) return {};
    // snprintf returns the full length without the terminator, even when it had to cut the text.
    // 1e300 under "%f" needs 308 characters, so it is printed again into a string of 309, whose
    // terminator is then trimmed.
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, n);
    std::string out(n + 1, '\0');
    if (f.integer)
        std::snprintf(out.data(), out.size(), f.rewritten.c_str(),
                      static_cast<long long>(std::llround(value)));
    else
        std::snprintf(out.data(), out.size(), f.rewritten.c_str(), value);
    out.resize(n);
    return out;
}

} // namespace ql::appkit

namespace {

// Both faces of the field; the stacked layout shows the one that fits its editable state.
class TextFieldWidget : public QWidget {
  public:
    TextFieldWidget() : label(new QLabel()), edit(new QLineEdit()) {
        auto* stack = new QStackedLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(label);
        stack->addWidget(edit);
        label->setObjectName("label");
        edit->setObjectName("edit");
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Otherwise QLabel would guess the format and could render a value containing tags as rich
        // text.
        label->setTextFormat(Qt::PlainText);
    }
    void setEditable(bool editable) {
        static_cast<QStackedLayout*>(layout())->setCurrentWidget(editable ? static_cast<QWidget*>(edit)
                                                                          : label);
    }
    // The stack's current widget is the only record of the editable state, so there is no flag to
    // keep in step.
    bool editable() const { return static_cast<QStackedLayout*>(layout())->currentWidget() == edit; }
    QString text() const { return editable() ? edit->text() : label->text(); }
    void setText(const QString& t) {
        label->setText(t);
        edit->setText(t);
        // Setting the text leaves the cursor at the end, which would scroll a long value so that
        // its beginning is hidden.
        edit->setCursorPosition(0);
    }

    QLabel* label;
    QLineEdit* edit;
};

// The cast relies on the constructor having made a TextFieldWidget. The result can be null once Qt
// has destroyed the widget, so callers check it.
TextFieldWidget* faces(const NSTextField* field) {
    return static_cast<TextFieldWidget*>(field->qtWidget());
}

} // namespace

NSTextField::NSTextField() : NSControl(ql::appkit::makeWidget<TextFieldWidget>()) {
    TextFieldWidget* w = faces(this);
    // Return or leaving the field ends editing; the text is the user's from then on.
    QObject::connect(w->edit, &QLineEdit::editingFinished, signalContext(), [this] {
        TextFieldWidget* f = faces(this);
        // This asks the widget, so a disabled superview also blocks the action, unlike
        // NSControl::isEnabled.
        if (f && f->editable() && f->isEnabled()) ql::appkit::deliverUserAction(this);
    });
}

NSTextField* NSTextField::initWithFrame(NSRect frame) {
    return NSControl::initWithFrame(frame) ? this : nullptr;
}

void NSTextField::setEditable(bool editable) {
    if (TextFieldWidget* w = faces(this)) w->setEditable(editable);
}

bool NSTextField::isEditable() const {
    return faces(this) && faces(this)->editable();
}

bool NSTextField::setNumberFormat(const std::string& format) {
    std::string why;
    if (!format.empty() && ql::appkit::parseNumberFormat(format, &why).format.empty()) {
        std::fprintf(stderr, "NSTextField: number format \"%s\" refused: %s\n", format.c_str(), why.c_str());
        return false;
    }
    numberFormat_ = format;
    // Reformats only while the field still shows the number set by code; typed text and strings
    // stay as they are. Since the number is kept in full, 3.14159 shown as "3.14" under "%.2f"
    // becomes "3.1416" under "%.4f".
    if (hasNumber_ && faces(this) && faces(this)->text().toStdString() == numberText_)
        showNumber(number_, numberIsFloat_);
    return true;
}

void NSTextField::setAlignment(int qtAlignment) {
    if (TextFieldWidget* w = faces(this)) {
        w->label->setAlignment(Qt::Alignment(qtAlignment));
        w->edit->setAlignment(Qt::Alignment(qtAlignment));
    }
}

void NSTextField::setFontPointSize(double points, bool bold) {
    TextFieldWidget* w = faces(this);
    // Written as a negated comparison so that NaN is refused too.
    if (!w || !(points > 0) || points > 1000) return;
    QFont font = w->font();
    font.setPointSizeF(points);
    font.setBold(bold);
    w->setFont(font); // both faces inherit it
}

// Forgets the remembered number, so the numeric getters parse the new text.
void NSTextField::showText(const std::string& text) {
    hasNumber_ = false;
    if (TextFieldWidget* w = faces(this)) w->setText(QString::fromStdString(text));
}

// A float is narrowed back before it is shown without a format, because 0.1f widened to double is
// 0.10000000149011612. The stored format has already been accepted, so no reason for failure is
// asked for.
void NSTextField::showNumber(double v, bool isFloat) {
    std::string text =
        numberFormat_.empty()
            ? (isFloat ? quillane::text::shortestNumberText(static_cast<float>(v))
                       : quillane::text::shortestNumberText(v))
            : ql::appkit::formatNumber(ql::appkit::parseNumberFormat(numberFormat_, nullptr), v);
    showText(text);
    // Must follow showText, which clears this flag.
    hasNumber_ = true;
    numberIsFloat_ = isFloat;
    number_ = v;
    numberText_ = text;
}

namespace {
double leadingNumber(const std::string& text) {
    return NSRef<NSString>::adopt(new NSString(text))->doubleValue();
}
int leadingInteger(const std::string& text) {
    return NSRef<NSString>::adopt(new NSString(text))->intValue();
}
} // namespace

float NSTextField::floatValue() const {
    return static_cast<float>(doubleValue());
}

void NSTextField::setFloatValue(float v) {
    showNumber(v, true);
}

double NSTextField::doubleValue() const {
    TextFieldWidget* w = faces(this);
    if (!w) return 0;
    std::string text = w->text().toStdString();
    // With 2.34 shown as "2.3", this returns 2.34; once the text is edited to "2.5", it returns
    // 2.5.
    if (hasNumber_ && text == numberText_) return number_;
    return leadingNumber(text);
}

int NSTextField::intValue() const {
    TextFieldWidget* w = faces(this);
    if (!w) return 0;
    std::string text = w->text().toStdString();
    if (hasNumber_ && text == numberText_) {
        if (!std::isfinite(number_) || std::fabs(number_) >= 2147483648.0) return 0;
        // Cuts towards zero, so 2.9 gives 2 even where "%d" shows it as "3".
        return static_cast<int>(number_);
    }
    return leadingInteger(text);
}

// Every int fits a double exactly; the base class's way through float would turn 16777217 into
// 16777216.
void NSTextField::setIntValue(int v) {
    // Without a format the integer shows as an integer; with one, the format decides.
    showNumber(v, false);
}

// Gives the text as displayed, so a rounding format shows in the result.
NSString* NSTextField::stringValue() const {
    TextFieldWidget* w = faces(this);
    return w ? ql::appkit::fromQString(w->text()) : NSString::string();
}

void NSTextField::setStringValue(NSString* s) {
    showText(s ? s->stdString() : std::string());
}

void NSTextField::userEnteredText(NSString* text) {
    TextFieldWidget* w = faces(this);
    if (!w || !w->editable() || !w->isEnabled()) return;
    // Stored before the action goes out, so that a target reading the field gets the new value.
    // The text is kept as entered, without applying the number format.
    showText(text ? text->stdString() : std::string());
    ql::appkit::deliverUserAction(this);
}
