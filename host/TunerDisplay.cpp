// SPDX-License-Identifier: MIT
// The terminal line of `quillane tune`. [main-thread]
#include "host/TunerDisplay.h"

#include <unistd.h>

namespace {

// Characters on screen: UTF-8 lead bytes (the texts hold no wide characters).
std::size_t columns(const std::string& s) {
    // Continuation bytes look like 10xxxxxx, so masking with 0xC0 leaves 0x80 and they add
    // nothing: a sharp sign of three bytes counts as one column.
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Text as wide as the column or wider comes back whole, which also keeps the unsigned width - n
// from wrapping. "A♯4" is five bytes but three columns, so a width of 4 adds one space.
std::string pad(const std::string& s, std::size_t width, bool right) {
    const std::size_t n = columns(s);
    if (n >= width) return s;
    const std::string fill(width - n, ' ');
    return right ? fill + s : s + fill;
}

char ledLetter(LedColour c, bool centre) {
    char letter = '.';
    switch (c) {
    case LedColour::None:
        return ' ';
    case LedColour::Gray:
        return '.';
    case LedColour::Green:
        letter = 'g';
        break;
    case LedColour::Yellow:
        letter = 'y';
        break;
    case LedColour::Red:
        letter = 'r';
        break;
    case LedColour::Blue:
        letter = 'b';
        break;
    }
    // Only letters reach this shift, 'g' (103) becoming 'G' (71); None and Gray have returned
    // above, because a space or a dot has no capital.
    return centre ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// Each coloured glyph ends with a reset, so its colour cannot run into the text after it, and each
// case fills one column, so the meter keeps its width.
std::string ledGlyph(LedColour c) {
    switch (c) {
    case LedColour::None:
        return " ";
    case LedColour::Gray:
        return "\033[90m\u25CB\033[0m";
    case LedColour::Green:
        return "\033[92m\u25CF\033[0m";
    case LedColour::Yellow:
        return "\033[93m\u25CF\033[0m";
    case LedColour::Red:
        return "\033[91m\u25CF\033[0m";
    case LedColour::Blue:
        return "\033[94m\u25CF\033[0m";
    }
    return " ";
}

// The centre matters in plain text alone. A centre of -1 matches no index, which is how the level
// meter goes without one.
template <std::size_t N> std::string meter(const std::array<LedColour, N>& leds, bool colour, int centre) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (colour)
            out += ledGlyph(leds[i]);
        else
            out += ledLetter(leds[i], static_cast<int>(i) == centre);
    }
    return out;
}

} // namespace

// Padding is applied to the bare texts and the escape sequences are added around them, since pad()
// would count the sequences as visible columns.
std::string tunerLine(const ViewState& s, bool colour) {
    const std::string note = s.note + s.accidental + s.octave;
    std::string line;
    if (colour) {
        line = "\033[1m" + pad(note, 4, false) + "\033[0m " + pad(s.actual, 9, true) + " \u2192 " +
               pad(s.ideal, 9, true) + "  " + pad(s.diff, 8, true) + "  " + pad(s.cents, 4, true) +
               " cents  " + meter(s.tuningMeter, true, 5) + "  " + meter(s.levelMeter, true, -1);
    } else {
        line = pad(note, 4, false) + " " + pad(s.actual, 9, true) + "  ideal " + pad(s.ideal, 9, true) +
               "  diff " + pad(s.diff, 8, true) + "  cents " + pad(s.cents, 4, true) + "  tuning " +
               meter(s.tuningMeter, false, 5) + "  level " + meter(s.levelMeter, false, -1);
    }
    return line;
}

TunerDisplay::TunerDisplay(std::FILE* out, bool keepEachNote)
    : out_(out), terminal_(::isatty(::fileno(out)) == 1), keepEachNote_(keepEachNote) {}

void TunerDisplay::show(const ViewState& state, double mediaSeconds) {
    std::string line = tunerLine(state, terminal_);
    if (!terminal_) {
        // The time is left out of the comparison; otherwise each call would print a line even with
        // the reading unchanged.
        if (line == line_) return;
        line_ = std::move(line);
        std::fprintf(out_, "%8.3f s  %s\n", mediaSeconds, line_.c_str());
        std::fflush(out_);
        return;
    }
    const std::string note = state.note + state.accidental + state.octave;
    if (keepEachNote_ && note != note_) {
        // With no note before, the current line is reused: going from A4 to an empty note and then
        // to B4 ends one line, not two.
        if (!note_.empty()) {
            // line_ still holds the previous state here, because the new text is moved in further
            // down; this draws an update that the time limit had held back.
            draw(); // the last look of the note before, kept
            std::fputc('\n', out_);
            drawn_.clear();
        }
        note_ = note;
        // Back to the clock's zero, so the limit below lets the new note's first state through at
        // once.
        lastDraw_ = {};
    }
    line_ = std::move(line);
    const auto now = std::chrono::steady_clock::now();
    // A state held back stays in line_ for finish() or the next note, unless a newer one replaces
    // it. With updates every 10 ms, those at 0, 40 and 80 ms are drawn.
    if (now - lastDraw_ < std::chrono::milliseconds(33)) return;
    lastDraw_ = now;
    draw();
}

void TunerDisplay::draw() {
    if (line_ == drawn_) return;
    drawn_ = line_;
    // Returns to the first column and erases the whole line, so a shorter text leaves no remains.
    // Without a newline, the flush is what makes it appear.
    std::fprintf(out_, "\r\033[2K%s", drawn_.c_str());
    std::fflush(out_);
}

void TunerDisplay::finish() {
    // Plain output has already ended each line with its own newline.
    if (!terminal_) return;
    draw();
    if (!drawn_.empty()) std::fputc('\n', out_);
    std::fflush(out_);
}
