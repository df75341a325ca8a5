// SPDX-License-Identifier: MIT
// quillane report's text outputs. [any-thread]
#include "host/report/ReportText.h"

#include "text/NumberText.h"
#include "text/Utf.h"

#include <cmath>
#include <cstdio>

namespace {

// The shortest decimal that reads back as the same double, "null" for none.
std::string number(double v) {
    // NaN and the infinities have no JSON literal, so they become the bare word null. csv() goes
    // through here too, so a cell there can also read null.
    return std::isfinite(v) ? quillane::text::shortestNumberText(v) : "null";
}

// The plus flag puts a sign on positive values as well, so sharp and flat deviations read apart in
// the table: 3.14159 with 2 digits gives "+3.14".
std::string fixed(double v, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%+.*f", digits, v);
    return text;
}

// As fixed() but with a sign on negative values only, for figures such as times, frequencies and
// spreads. Output past 47 characters is cut by snprintf, not written beyond the buffer.
std::string plain(double v, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Right-aligns UTF-8 text in `width` columns (every code point one column wide, as ♯ and ♭ are).
std::string padLeft(const std::string& s, std::size_t width) {
    // Counts the bytes that do not have the form 10xxxxxx, which is one per code point. "C♯4" has
    // five bytes but three columns, so a width of 6 puts three spaces before it.
    std::size_t columns = 0;
    for (unsigned char c : s)
        columns += (c & 0xC0) != 0x80 ? 1 : 0;
    // The comparison has to come before the subtraction: both sides are unsigned, and a text wider
    // than the column would wrap to a huge count. Such a text is returned whole and pushes the row
    // to the right.
    return columns >= width ? s : std::string(width - columns, ' ') + s;
}

// Gives bare object members without braces or an outer comma, so that json() can splice them into
// a note or a pitch class. Both branches write the same keys in the same order; with no blocks the
// figures are null, because zeros would read as perfect intonation.
std::string summaryJson(const DeviationSummary& s) {
    if (s.count == 0)
        return "\"blocks\":0,\"median\":null,\"spread\":null,\"q1\":null,\"q3\":null,\"min\":null,\"max\":"
               "null";
    return "\"blocks\":" + std::to_string(s.count) + ",\"median\":" + number(s.median) +
           ",\"spread\":" + number(s.spread()) + ",\"q1\":" + number(s.lowerQuartile) +
           ",\"q3\":" + number(s.upperQuartile) + ",\"min\":" + number(s.minimum) +
           ",\"max\":" + number(s.maximum);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles each inner
// quote: a"b becomes "a""b".
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

} // namespace

std::string ReportText::jsonString(const std::string& text) {
    // File names are bytes: what is not UTF-8 reads as U+FFFD, so that the JSON stays valid.
    std::string out = "\"";
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // The index moves by whole decoded sequences, not by bytes, so each branch has to advance it
    // itself.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        char32_t code = 0;
        const std::size_t n = quillane::text::decodeUtf8(text, i, code);
        // A length of 0 means that nothing could be decoded here. Stepping over just one byte
        // keeps the loop moving and lets a valid character right after the bad byte survive.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            // Copies all n bytes of the character as they are; non-ASCII text is not escaped, so
            // the output stays UTF-8.
            out.append(text, i, n);
        }
        i += n;
    }
    return out + '"';
}

// The header strings are spaced by hand to match the padLeft widths of the rows (8, 8, 6, 13, four
// times 9, then 8), so a width and its header must change together.
std::string ReportText::table(const std::vector<IntonationReport>& reports) {
    std::string out;
    for (const IntonationReport& r : reports) {
        if (!out.empty()) out += '\n';
        out += r.file + ": " + plain(r.seconds, 2) + " s, a pitch held " + plain(100.0 * r.heldFraction, 1) +
               " % of the time, an estimate in " + plain(100.0 * r.estimateFraction, 1) +
               " % of the blocks\n";
        if (r.notes.empty()) {
            out += "  no notes\n";
            // Leaves out the pitch-class table as well as the note rows for this file.
            continue;
        }
        out += "   start     dur  note     ideal Hz   median   spread      min      max  blocks\n";
        for (const NoteFigures& n : r.notes) {
            const DeviationSummary& c = n.cents;
            out += padLeft(plain(n.span.start, 2), 8) + padLeft(plain(n.span.duration(), 2), 8) +
                   padLeft(n.name, 6) + padLeft(plain(n.idealHz, 2), 13);
            // A note without blocks has no deviation to show; four dashes of the usual width keep
            // the block count under its heading.
            if (c.count == 0)
                out += padLeft("-", 9) + padLeft("-", 9) + padLeft("-", 9) + padLeft("-", 9);
            else
                out += padLeft(fixed(c.median, 2), 9) + padLeft(plain(c.spread(), 2), 9) +
                       padLeft(fixed(c.minimum, 2), 9) + padLeft(fixed(c.maximum, 2), 9);
            out += padLeft(std::to_string(c.count), 8) + '\n';
        }
        if (!r.pitchClasses.empty()) out += "  class  notes   median   spread  blocks\n";
        for (const PitchClassFigures& p : r.pitchClasses)
            out += padLeft(p.name, 7) + padLeft(std::to_string(p.notes), 7) +
                   padLeft(fixed(p.cents.median, 2), 9) + padLeft(plain(p.cents.spread(), 2), 9) +
                   padLeft(std::to_string(p.cents.count), 8) + '\n';
    }
    return out;
}

// Builds one line of JSON by hand, with a comma before every element except the first of its
// array, so empty arrays come out as []. Names go through jsonString() and measured values through
// number(), which keeps the text valid for odd file names and non-finite values.
std::string ReportText::json(const std::vector<IntonationReport>& reports) {
    std::string out = "{\"files\":[";
    for (std::size_t f = 0; f < reports.size(); ++f) {
        const IntonationReport& r = reports[f];
        if (f) out += ',';
        out += "{\"file\":" + jsonString(r.file) + ",\"seconds\":" + number(r.seconds) +
               ",\"blocks\":" + std::to_string(r.blocks) + ",\"held\":" + number(r.heldFraction) +
               ",\"estimated\":" + number(r.estimateFraction) + ",\"notes\":[";
        for (std::size_t k = 0; k < r.notes.size(); ++k) {
            const NoteFigures& n = r.notes[k];
            if (k) out += ',';
            out += "{\"start\":" + number(n.span.start) + ",\"duration\":" + number(n.span.duration()) +
                   ",\"note\":" + jsonString(n.name) + ",\"midi\":" + std::to_string(n.span.midi) +
                   ",\"ideal\":" + number(n.idealHz) + ',' + summaryJson(n.cents) + '}';
        }
        out += "],\"pitchClasses\":[";
        for (std::size_t k = 0; k < r.pitchClasses.size(); ++k) {
            const PitchClassFigures& p = r.pitchClasses[k];
            if (k) out += ',';
            out += "{\"class\":" + jsonString(p.name) + ",\"pitchClass\":" + std::to_string(p.pitchClass) +
                   ",\"notes\":" + std::to_string(p.notes) + ',' + summaryJson(p.cents) + '}';
        }
        out += "]}";
    }
    return out + "]}\n";
}

std::string ReportText::csv(const std::vector<IntonationReport>& reports) {
    std::string out = "file,start,duration,note,midi,ideal,median,spread,min,max,blocks\n";
    for (const IntonationReport& r : reports)
        for (const NoteFigures& n : r.notes) {
            const DeviationSummary& c = n.cents;
            out += csvField(r.file) + ',' + number(n.span.start) + ',' + number(n.span.duration()) + ',' +
                   csvField(n.name) + ',' + std::to_string(n.span.midi) + ',' + number(n.idealHz) + ',';
            // The text so far ends with the comma after the ideal frequency, so these four commas
            // leave median, spread, min and max empty and put 0 under blocks.
            if (c.count == 0)
                out += ",,,,0\n";
            else
                out += number(c.median) + ',' + number(c.spread()) + ',' + number(c.minimum) + ',' +
                       number(c.maximum) + ',' + std::to_string(c.count) + '\n';
        }
    return out;
}
