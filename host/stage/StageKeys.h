// SPDX-License-Identifier: MIT
// The stage window's keys as one table: each row the keys, what the help overlay says they do and the action
// the window carries out for each. The window's key handler looks keys up here and its help overlay is made
// from the same rows, so no key is handled unlisted or listed unhandled. [main-thread]
#pragma once

#include <QString>
#include <Qt>

#include <vector>

class StageKeys {
  public:
    enum class Action {
        Help,         // the help overlay on, off
        Escape,       // the help off if shown, else out of full screen
        FullScreen,   // full screen on, off
        Theme,        // dark, light
        SwitchView,   // to the editor view
        Automatic,    // target: the nearest note
        ChooseTarget, // the list of targets
        LockShown,    // lock to the note shown
        StepLock,     // lock `value` semitones from the target
        NextPreset,   // the next instrument preset's nearest string
        String,       // lock to string `value` of the preset (0: the first it lists), when it has one
        Tone,         // the reference tone on, off
        Timbre,       // sine, plucked
        Volume,       // the tone's volume `value` steps up
        Band,         // the in-tune band `value` steps wider
        Timeout,      // "no signal" `value` steps later
        ChooseInput,  // the input device and channel
        Close,
    };

    struct Binding {
        int key;                    // Qt::Key
        Qt::KeyboardModifiers held; // that must be held; any others held as well are not looked at
        Action action;
        int value = 0; // the action's amount or index, where it takes one
    };

    struct Row {
        std::vector<Binding> keys;
        QString text;        // what the keys do, as the help overlay says it after their names
        bool beside = false; // on the help overlay's line of the row before, as its second column
    };

    // In the order the help overlay lists them.
    static const std::vector<Row>& rows();

    // The binding a key pressed with `modifiers` stands for: of those whose key it is and whose modifiers
    // are all held, the one that asks for the most (Ctrl+W before W); null when no row has the key.
    static const Binding* find(int key, Qt::KeyboardModifiers modifiers);

    // "F1", "Ctrl+W", "←", "PgUp", "−".
    static QString name(const Binding& binding);
    // The names of a row's keys, a run of three or more keys in a row as its ends: "F1 H ?", "1 … 9".
    static QString names(const Row& row);

    // The help overlay's lines: each row as its keys' names, two spaces and its text; a row beside the one
    // before it after that one's entry, padded to kColumn characters (at least kGap spaces between).
    static std::vector<QString> helpLines();
    static constexpr int kColumn = 34, kGap = 4;
};
