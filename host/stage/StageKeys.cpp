// SPDX-License-Identifier: MIT
// The table of the stage window's keys, their names and the help overlay's lines made from them.
// [main-thread]
#include "host/stage/StageKeys.h"

#include "host/stage/StageModel.h"

#include <QKeySequence>
#include <QStringList>

#include <algorithm>
#include <bit>

namespace {

using Action = StageKeys::Action;
using Binding = StageKeys::Binding;
using Row = StageKeys::Row;

constexpr Qt::KeyboardModifiers kAny = Qt::NoModifier;

Binding key(int code, Action action, int value = 0) {
    return {code, kAny, action, value};
}

// The digits lock to the strings of the preset in the order it lists them: one digit for each of up to nine
// strings, each past the preset's last doing nothing.
std::vector<Binding> stringKeys() {
    std::vector<Binding> keys;
    for (int n = 0; n < 9; ++n)
        keys.push_back(key(Qt::Key_1 + n, Action::String, n));
    return keys;
}

// Rows side by side where two short ones belong together; the lines must fit the smallest window in a
// legible size.
std::vector<Row> makeRows() {
    constexpr bool kBeside = true;
    return {
        {{key(Qt::Key_F1, Action::Help), key(Qt::Key_H, Action::Help), key(Qt::Key_Question, Action::Help)},
         QStringLiteral("this help")},
        {{key(Qt::Key_Escape, Action::Escape)}, QStringLiteral("leave the help, else full screen"), kBeside},
        {{key(Qt::Key_F11, Action::FullScreen)}, QStringLiteral("full screen")},
        {{key(Qt::Key_T, Action::Theme)}, QStringLiteral("light or dark theme"), kBeside},
        // F2 is the run's shortcut between the two views where there is an editor to go to; the window
        // takes it as well, so that it does what V does wherever the shortcut is not there.
        {{key(Qt::Key_V, Action::SwitchView), key(Qt::Key_F2, Action::SwitchView)},
         QStringLiteral("the editor view (F2 back)")},
        {{key(Qt::Key_Q, Action::Close), {Qt::Key_W, Qt::ControlModifier, Action::Close}},
         QStringLiteral("close"),
         kBeside},
        {{key(Qt::Key_A, Action::Automatic)}, QStringLiteral("target: automatic, the nearest note")},
        {{key(Qt::Key_N, Action::ChooseTarget)},
         QStringLiteral("target from the list (right click too): presets, strings")},
        {{key(Qt::Key_L, Action::LockShown)}, QStringLiteral("lock to the note shown")},
        {{key(Qt::Key_Left, Action::StepLock, -1), key(Qt::Key_Right, Action::StepLock, 1)},
         QStringLiteral("lock a semitone down, up"),
         kBeside},
        {{key(Qt::Key_PageUp, Action::StepLock, 12), key(Qt::Key_PageDown, Action::StepLock, -12)},
         QStringLiteral("lock an octave up, down")},
        {{key(Qt::Key_P, Action::NextPreset)}, QStringLiteral("next instrument preset")},
        {stringKeys(), QStringLiteral("lock to string N of it"), kBeside},
        {{key(Qt::Key_R, Action::Tone)}, QStringLiteral("reference tone on, off")},
        {{key(Qt::Key_W, Action::Timbre)}, QStringLiteral("sine or plucked"), kBeside},
        {{key(Qt::Key_Plus, Action::Volume, 1), key(Qt::Key_Equal, Action::Volume, 1)},
         QStringLiteral("tone louder")},
        {{key(Qt::Key_Minus, Action::Volume, -1)}, QStringLiteral("tone softer"), kBeside},
        {{key(Qt::Key_BracketLeft, Action::Band, -1), key(Qt::Key_BracketRight, Action::Band, 1)},
         QString::asprintf("in-tune band narrower, wider (\u00B1%g to \u00B1%g cents)",
                           StageModel::kLowestInTuneCents, StageModel::kHighestInTuneCents)},
        {{key(Qt::Key_Comma, Action::Timeout, -1), key(Qt::Key_Period, Action::Timeout, 1)},
         QString::asprintf("\"no signal\" sooner, later (%g to %g s)", StageModel::kLowestSignalTimeout,
                           StageModel::kHighestSignalTimeout)},
        {{key(Qt::Key_I, Action::ChooseInput)}, QStringLiteral("the input device and channel (listen)")},
    };
}

} // namespace

const std::vector<Row>& StageKeys::rows() {
    static const std::vector<Row> rows = makeRows();
    return rows;
}

const Binding* StageKeys::find(int key, Qt::KeyboardModifiers modifiers) {
    const Binding* found = nullptr;
    int foundHeld = -1;
    for (const Row& row : rows())
        for (const Binding& b : row.keys) {
            const int held = std::popcount(static_cast<unsigned>(b.held.toInt()));
            if (b.key == key && (modifiers & b.held) == b.held && held > foundHeld) {
                found = &b;
                foundHeld = held;
            }
        }
    return found;
}

QString StageKeys::name(const Binding& binding) {
    QString prefix;
    if (binding.held & Qt::ControlModifier) prefix += QStringLiteral("Ctrl+");
    if (binding.held & Qt::AltModifier) prefix += QStringLiteral("Alt+");
    if (binding.held & Qt::ShiftModifier) prefix += QStringLiteral("Shift+");
    switch (binding.key) {
    case Qt::Key_Escape:
        return prefix + QStringLiteral("Esc");
    case Qt::Key_Left:
        return prefix + QStringLiteral("\u2190");
    case Qt::Key_Right:
        return prefix + QStringLiteral("\u2192");
    case Qt::Key_Up:
        return prefix + QStringLiteral("\u2191");
    case Qt::Key_Down:
        return prefix + QStringLiteral("\u2193");
    case Qt::Key_PageUp:
        return prefix + QStringLiteral("PgUp");
    case Qt::Key_PageDown:
        return prefix + QStringLiteral("PgDn");
    case Qt::Key_Minus:
        // The minus sign, not the hyphen the key is printed with: it reads as the opposite of +.
        return prefix + QStringLiteral("\u2212");
    default:
        break;
    }
    if (binding.key > Qt::Key_Space && binding.key <= Qt::Key_AsciiTilde) return prefix + QChar(binding.key);
    return prefix + QKeySequence(binding.key).toString(QKeySequence::NativeText);
}

QString StageKeys::names(const Row& row) {
    QStringList parts;
    const std::vector<Binding>& keys = row.keys;
    for (std::size_t i = 0; i < keys.size();) {
        // The run of keys from i whose codes follow one another, with the same modifiers.
        std::size_t end = i + 1;
        while (end < keys.size() && keys[end].key == keys[end - 1].key + 1 && keys[end].held == keys[i].held)
            ++end;
        if (end - i >= 3) {
            parts << name(keys[i]) + QStringLiteral(" \u2026 ") + name(keys[end - 1]);
            i = end;
        } else {
            parts << name(keys[i]);
            ++i;
        }
    }
    return parts.join(QChar(' '));
}

std::vector<QString> StageKeys::helpLines() {
    std::vector<QString> lines;
    for (const Row& row : rows()) {
        const QString entry = names(row) + QStringLiteral("  ") + row.text;
        if (row.beside && !lines.empty()) {
            QString& line = lines.back();
            line = line.leftJustified(std::max<qsizetype>(kColumn, line.size() + kGap)) + entry;
        } else {
            lines.push_back(entry);
        }
    }
    return lines;
}
