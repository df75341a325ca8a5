// SPDX-License-Identifier: MIT
// The terminal line of `quillane tune`. [main-thread]
#include "host/session/TunerDisplay.h"

#include "host/cli/StandardOutput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Raised by SIGWINCH: the terminal's width is looked up again before the next line.
std::atomic<bool> gResized{true};
// The signal handler stores to this flag, and an atomic built on a lock could deadlock there.
static_assert(std::atomic<bool>::is_always_lock_free);

void onResize(int) {
    gResized.store(true, std::memory_order_relaxed);
}

// Characters on screen: UTF-8 lead bytes (the texts hold no wide characters).
std::size_t columns(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of an
    // arrow count as one column.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Widths are columns, not bytes, so that multi-byte characters still line up. With right set the
// spaces go in front. A text already wide enough comes back whole, never cut.
std::string pad(const std::string& s, std::size_t width, bool right) {
    const std::size_t n = columns(s);
    if (n >= width) return s;
    const std::string fill(width - n, ' ');
    return right ? fill + s : s + fill;
}

char ledLetter(LedColour c, bool centre) {
    char letter = '.';
    // None and Gray return before the capital is made: the arithmetic at the end holds for letters
    // only and would turn '.' into a control character.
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
    return centre ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// Each glyph closes its own colour, so glyphs can be strung together, and each takes one column.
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

// A centre of -1 matches no LED, which is how the level meter gets no capital. With colour on,
// centre has no effect.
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

std::string tunerLine(const ViewState& s, bool colour, Hearing hearing) {
    const std::string note = s.note + s.accidental + s.octave;
    if (hearing == Hearing::Listening) {
        // Sound before any note (a click, a breath, a string's first moments): the level shows that the
        // input arrives, and still no note is made up.
        const std::string listening = colour ? "\033[90mlistening\u2026\033[0m" : "listening\u2026";
        const bool lit = std::any_of(s.levelMeter.begin(), s.levelMeter.end(), [](LedColour c) {
            return c != LedColour::None && c != LedColour::Gray;
        });
        if (!lit) return listening;
        return listening + (colour ? "  " : "  level ") + meter(s.levelMeter, colour, -1);
    }
    if (hearing == Hearing::Silent)
        return colour ? "\033[90m" + pad(note, 4, false) + " no signal\033[0m" : "no signal (" + note + ")";
    std::string line;
    if (colour) {
        // The note is padded before the escapes go round it, because columns() would count the
        // escape characters as columns too.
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

std::string cutToColumns(const std::string& line, std::size_t width) {
    std::string out;
    std::size_t shown = 0;
    bool coloured = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\033') { // an escape sequence up to its final letter takes no column
            // For "\033[92m" the search stops at the m. A sequence without a final letter takes
            // the rest of the line.
            const std::size_t end = line.find_first_of("ABCDEFGHJKmsu", i + 1);
            const std::size_t stop = end == std::string::npos ? line.size() : end + 1;
            out.append(line, i, stop - i);
            coloured = true;
            i = stop;
            continue;
        }
        std::size_t next = i + 1;
        // Takes the continuation bytes along, so that a cut never splits a character.
        while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80)
            ++next;
        // Tested only when another character is due, so escapes right behind the last one that
        // fits are still copied. At width 1, a green dot keeps its own reset and the next dot ends
        // the loop.
        if (shown == width) break;
        out.append(line, i, next - i);
        ++shown;
        i = next;
    }
    // The cut may have dropped the closing escape; without this one the colour would run on into
    // later output.
    if (coloured && out.size() < line.size()) out += "\033[0m";
    return out;
}

TunerDisplay::TunerDisplay(std::FILE* out, bool keepEachNote)
    : out_(out), terminal_(::isatty(::fileno(out)) == 1), keepEachNote_(keepEachNote) {
    if (terminal_) {
        struct sigaction action {};
        action.sa_handler = onResize;
        // SA_RESTART lets system calls that a resize interrupts, such as a write, resume where
        // they can instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGWINCH, &action, nullptr);
        gResized.store(true, std::memory_order_relaxed);
    }
}

std::size_t TunerDisplay::width() {
    // The flag is cleared before the size is read, so a resize during the lookup raises it again
    // and the next call measures anew.
    if (gResized.exchange(false, std::memory_order_relaxed)) {
        winsize size{};
        width_ = ::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
        drawn_.clear(); // drawn for another width
    }
    return width_;
}

void TunerDisplay::put(const std::string& text) {
    if (out_ == stdout && StandardOutput::closed()) return;
    // Cleared so that a value left by some earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    if (std::fputs(text.c_str(), out_) < 0 || std::fflush(out_) != 0) StandardOutput::failed(errno);
}

void TunerDisplay::show(const ViewState& state, double mediaSeconds) {
    std::string line = tunerLine(state, terminal_, hearing_);
    if (!terminal_) {
        // The comparison leaves the time out; otherwise the moving time alone would print a line
        // for every call.
        if (line == line_) return;
        line_ = std::move(line);
        char time[32];
        std::snprintf(time, sizeof time, "%8.3f s  ", mediaSeconds);
        put(time + line_ + "\n");
        return;
    }
    // Empty unless a pitch is heard, so silence starts no new line, and the same note coming back
    // after it goes on in the same one.
    const std::string note =
        hearing_ == Hearing::Heard ? state.note + state.accidental + state.octave : std::string();
    if (keepEachNote_ && note != note_ && !note.empty()) {
        if (!note_.empty()) {
            // line_ still holds the text of the previous call here, as it is replaced only further
            // down. Calling draw() directly gets round the time limit, which may have held that
            // text back.
            draw(); // the last look of the note before, kept
            put("\n");
            drawn_.clear();
        }
        note_ = note;
        // Setting the last draw far in the past lets the new note's first line through the limit
        // below.
        lastDraw_ = {};
    }
    line_ = std::move(line);
    const auto now = std::chrono::steady_clock::now();
    // A state that is held back stays in line_, where the next draw() or finish() picks it up.
    if (now - lastDraw_ < std::chrono::milliseconds(33)) return;
    lastDraw_ = now;
    draw();
}

void TunerDisplay::note(const std::string& text) {
    const std::size_t columns = terminal_ ? width() : 0;
    // Without a known width there is nothing to break to, so the text goes out as one line.
    if (columns == 0) return put(text + "\n");
    std::string line, out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(", ", start);
        end = end == std::string::npos ? text.size() : end + 1; // the comma stays with its piece
        const std::string piece = text.substr(start, end - start);
        // The 1 is the space that joins the pieces: at 20 columns, a line of 12 takes a piece of
        // 7, but a piece of 8 starts a new line.
        if (!line.empty() && ::columns(line) + 1 + ::columns(piece) > columns) {
            out += cutToColumns(line, columns) + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + piece;
        // end stands on the space after the comma; stepping over it keeps it from starting the
        // next piece.
        start = end < text.size() ? end + 1 : end;
    }
    out += cutToColumns(line, columns) + "\n";
    put(out);
}

void TunerDisplay::draw() {
    // Must come before the comparison with drawn_: after a resize width() empties drawn_, which
    // forces the redraw.
    const std::size_t columns = width();
    const std::string line = columns > 0 ? cutToColumns(line_, columns) : line_;
    if (line == drawn_) return;
    drawn_ = line;
    // Back to the first column and the whole row erased, so a shorter line leaves no remains of a
    // longer one. No newline follows, so the next draw lands on the same row.
    put("\r\033[2K" + drawn_);
}

void TunerDisplay::finish() {
    // Elsewhere put() has already ended each line with a newline and nothing is held back.
    if (!terminal_) return;
    draw();
    // The shell's prompt starts on a line of its own, also after Ctrl-C.
    if (!drawn_.empty()) put("\n");
}
