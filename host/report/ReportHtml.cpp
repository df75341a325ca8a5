// SPDX-License-Identifier: MIT
// quillane report's HTML page. [main-thread]
#include "host/report/ReportHtml.h"

#include "host/report/ReportPlots.h"
#include "text/Utf.h"

#include <cstdio>

namespace {

// With sign set, zero and positive values get a plus, so 3.456 at two digits reads "+3.46".
// snprintf cuts off anything beyond 47 characters.
std::string fixed(double v, int digits, bool sign) {
    char text[48];
    std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", digits, v);
    return text;
}

// Qt SVG's generator writes a whole document; inline in HTML the element alone is wanted.
std::string inlineSvg(const QByteArray& document) {
    // Cuts off whatever precedes the root element, such as the XML declaration, which may not
    // stand inside an HTML body. A document without an svg element gives an empty string, and the
    // page goes on without the picture.
    const qsizetype start = document.indexOf("<svg");
    return start < 0 ? std::string() : document.mid(start).toStdString();
}

// Inserts text as it stands, so names must go through escaped() first. The n class right-aligns
// figures; pass false for words.
std::string cell(const std::string& text, bool number = true) {
    return std::string(number ? "<td class=\"n\">" : "<td>") + text + "</td>";
}

} // namespace

// Walks the text one character at a time, replacing or escaping as it goes. The result fits
// element text and double-quoted attributes; an apostrophe passes unchanged.
std::string ReportHtml::escaped(const std::string& text) {
    // File names are bytes: what is not UTF-8 reads as U+FFFD, and so do the characters a page (and the
    // XML parsers that read it, or its SVG) may not hold: control characters but tab and line ends, DEL, the
    // C1 controls, U+FFFE and U+FFFF.
    std::string out;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        char32_t code = 0;
        // A length of 0 means no character decodes at i; otherwise n is the number of bytes it
        // takes up.
        const std::size_t n = quillane::text::decodeUtf8(text, i, code);
        const bool valid = n != 0;
        const bool forbidden = (code < 0x20 && code != '\t' && code != '\n' && code != '\r') ||
                               (code >= 0x7F && code < 0xA0) || code == 0xFFFE || code == 0xFFFF;
        if (!valid || forbidden) {
            out += "\xEF\xBF\xBD";
            // Stepping one byte after a bad one lets decoding pick up again at the next: 'a',
            // 0xFF, 'b' keeps both letters. A forbidden character is skipped whole: U+0085 takes
            // two bytes, and stepping only one would turn its second byte into another U+FFFD.
            i += valid ? n : 1; // a byte that is no character is one U+FFFD, a forbidden character another
            continue;
        }
        // Testing the first byte is enough: the four characters are ASCII, and no byte of a longer
        // UTF-8 sequence falls in that range.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

// Builds the page front to back, one section per report in the order given. An empty list still
// gives a complete page with only the heading.
std::string ReportHtml::page(const std::vector<IntonationReport>& reports) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Quillane intonation "
        "report</title>\n"
        "<style>\nbody{font-family:\"DejaVu Sans\",sans-serif;margin:2em;color:#222}\n"
        "table{border-collapse:collapse;margin:0.5em 0 1.5em}\nth,td{padding:0.2em 0.7em;border-bottom:1px "
        "solid #ddd}\n"
        "th{text-align:left}\ntd.n{text-align:right;font-variant-numeric:tabular-nums}\n"
        "svg{max-width:100%;height:auto;display:block;margin:0.5em 0}\n"
        "section{page-break-inside:avoid}\n</style>\n</head>\n<body>\n<h1>Intonation report</h1>\n";
    for (const IntonationReport& r : reports) {
        out +=
            "<section>\n<h2>" + escaped(r.file) + "</h2>\n<p>" + fixed(r.seconds, 2, false) +
            " s; a pitch held " + fixed(100 * r.heldFraction, 1, false) + " % of the time; an estimate in " +
            fixed(100 * r.estimateFraction, 1, false) +
            " % of the blocks. Figures in cents from the ideal "
            "pitch, from the blocks after each note's first 100 ms that measured the pitch themselves.</p>\n";
        // timelineSvg stacks one strip per report; a list of one gives this file a picture of its
        // own.
        out += inlineSvg(ReportPlots::timelineSvg({r})) + '\n';
        out += "<table>\n<tr><th>start (s)</th><th>duration (s)</th><th>note</th><th>ideal (Hz)</th>"
               "<th>median</th><th>spread</th><th>min</th><th>max</th><th>blocks</th></tr>\n";
        for (const NoteFigures& n : r.notes) {
            const DeviationSummary& c = n.cents;
            out += "<tr>" + cell(fixed(n.span.start, 2, false)) + cell(fixed(n.span.duration(), 2, false)) +
                   cell(escaped(n.name), false) + cell(fixed(n.idealHz, 2, false));
            // Without figures the four cents cells stay blank rather than showing a misleading
            // +0.00, and the row keeps the nine cells its header has.
            if (c.count)
                out += cell(fixed(c.median, 2, true)) + cell(fixed(c.spread(), 2, false)) +
                       cell(fixed(c.minimum, 2, true)) + cell(fixed(c.maximum, 2, true));
            else
                out += cell("") + cell("") + cell("") + cell("");
            out += cell(std::to_string(c.count)) + "</tr>\n";
        }
        out += "</table>\n";
        // No pitch class has figures when the list is empty, so both the chart and its table are
        // left out.
        if (!r.pitchClasses.empty()) {
            out += inlineSvg(ReportPlots::pitchClassesSvg(r)) + '\n';
            out += "<table>\n<tr><th>pitch "
                   "class</th><th>notes</th><th>median</th><th>spread</th><th>blocks</th></tr>\n";
            // The median carries a sign because its direction matters, sharp or flat; the spread
            // is a distance between quartiles and has none.
            for (const PitchClassFigures& p : r.pitchClasses)
                out += "<tr>" + cell(escaped(p.name), false) + cell(std::to_string(p.notes)) +
                       cell(fixed(p.cents.median, 2, true)) + cell(fixed(p.cents.spread(), 2, false)) +
                       cell(std::to_string(p.cents.count)) + "</tr>\n";
            out += "</table>\n";
        }
        out += "</section>\n";
    }
    return out + "</body>\n</html>\n";
}
