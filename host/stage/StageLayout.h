// SPDX-License-Identifier: MIT
// Where each part of the stage view goes at a given size, and the font of each text, fitted to its
// rectangle: the note takes the most room (its letter at least a third of the height), the rest scales with
// the window and never drops below a legible size. The window paints exactly these, and the tests measure
// them. [main-thread]
#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

// The texts of one frame, as the window derives them from the model.
struct StageContent {
    QString settings, target, tone, letter, accidental, octave, cents, detail, status, history, hint,
        switchLabel;
    bool toneWarning = false;
    std::vector<QString> help; // the help overlay's lines; empty when it is hidden
    bool operator==(const StageContent&) const = default;
};

struct StageText {
    enum class Role { Plain, Note, Status, Tone, Scale, Hint, Control, Help };
    const char* name; // "note", "cents", ... for a test's messages
    Role role;
    QString text;
    QRectF rect;
    QFont font;
    int alignment;    // Qt::Alignment
    bool ink = false; // fitted by its glyphs' ink (the note's letter), else by its line's full height
    bool cut = false; // even at the legible minimum it did not fit and ends in an ellipsis
};

struct StageLayout {
    // Below this pixel size a text would not be legible from a music stand's distance at any window size.
    static constexpr int kSmallestLegiblePixels = 11;
    // The scale's labels, cents.
    static constexpr int kScaleLabels[] = {-50, -25, 0, 25, 50};
    static constexpr double kScaleCents = 50.0;

    QRectF scale, band, strobe, history, control, helpPanel;
    std::vector<StageText> texts;

    static StageLayout make(QSizeF size, const StageContent& content);
    // The x of a deviation on the scale (clamped to its ends).
    double xOfCents(double cents) const;

    // The rectangle the text takes as drawn with its font: its ink for the note, else the line's height and
    // the advance of its glyphs, placed by its alignment.
    static QRectF drawnRect(const StageText& text);
};
