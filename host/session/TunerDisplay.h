// SPDX-License-Identifier: MIT
// The tuner in a terminal: one line with the note, the measured and ideal pitch, the difference, the cents
// and both LED meters, all as the view shows them. On a terminal the line is rewritten in place with ANSI
// colours; elsewhere one plain line is printed per change, after the media time. [main-thread]
// Faster than real time a line rewritten in place would only flicker, so there each note keeps its line:
// when the note changes, the last look of the one before stays on screen and a new line begins.
// A terminal narrower than the line gets the line cut to its width, which is looked up again when the
// terminal is resized (SIGWINCH), so that the line never wraps and scrolls. Every write is checked
// (StandardOutput's errors).
#pragma once

#include "host/session/Editor.h"

#include <chrono>
#include <cstdio>
#include <string>

// Whether the tuner hears anything: nothing yet since the start, a pitch within the last moments, or no
// pitch for longer (the stage view's signal timeout).
enum class Hearing { Listening, Heard, Silent };

// The line without the time: with ANSI colours, or plain (an LED as the first letter of its colour, a dark
// one as '.', the centre LED in capitals). Listening: "listening..." and no made-up note, with the level
// meter while it is lit; silent: "no signal" and the last note dimmed.
std::string tunerLine(const ViewState& state, bool colour, Hearing hearing = Hearing::Heard);
// The first `columns` characters on screen of a line, its colour escapes kept and closed.
std::string cutToColumns(const std::string& line, std::size_t columns);

class TunerDisplay {
  public:
    // keepEachNote: on a terminal, start a new line whenever the note changes.
    TunerDisplay(std::FILE* out, bool keepEachNote);
    // Shows the state reached at the media time. On a terminal the line is redrawn at most 30 times a
    // second of wall time (the last state is always drawn by finish()).
    void show(const ViewState& state, double mediaSeconds);
    // A line of its own before the readout (the settings in force): on a terminal broken after its commas to
    // the terminal's width, and cut where one piece is wider still, so that nothing wraps.
    void note(const std::string& text);
    // What the next show() says of the signal.
    void setHearing(Hearing hearing) { hearing_ = hearing; }
    void finish();

  private:
    void draw();
    void put(const std::string& text);
    std::size_t width(); // the terminal's columns, 0 when it does not say
    std::FILE* out_;
    bool terminal_, keepEachNote_;
    Hearing hearing_ = Hearing::Heard;
    std::size_t width_ = 0;
    std::string line_, drawn_, note_;
    std::chrono::steady_clock::time_point lastDraw_{};
};
