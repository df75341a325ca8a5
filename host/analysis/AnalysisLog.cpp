// SPDX-License-Identifier: MIT
// Formatting quillane analyze's records as JSON lines or CSV rows. Numbers as printf would write them: the
// time to the microsecond, 32-bit floats to 9 significant digits (each reads back as itself), the deviation
// to 9 as well.
// [any-thread]
#include "host/analysis/AnalysisLog.h"

#include <charconv>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does (overlong forms, surrogates and
// code points beyond U+10FFFF are not UTF-8).
std::size_t utf8Length(const std::string& s, std::size_t i) {
    // The cast keeps bytes from 0x80 up positive where char is signed; without it they would be
    // negative and pass the c < 0x80 test as ASCII.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    unsigned minimum = 0, code = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        // minimum is the smallest code point that needs this many bytes, so the last check can
        // refuse overlong forms: C0 AF decodes to 0x2F, below 0x80, and gives 0.
        n = 2, minimum = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, minimum = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, minimum = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to s[i + n - 1]; a sequence cut off by the end of
    // the string gives 0.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds its low six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// printf's "%.{digits}g" (general) or "%.{digits}f" (fixed), without printf's cost per call.
void appendNumber(std::string& out, double v, std::chars_format form, int digits) {
    // JSON has no literal for NaN or infinity, hence null. The test does not know the format, so a
    // CSV caller that wants an empty field has to check first.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, form, digits);
    // When to_chars fails the buffer's contents are unspecified, so the empty range from text to
    // text is appended instead.
    out.append(text, ec == std::errc() ? end : text);
}

void appendFloat(std::string& out, double v) {
    appendNumber(out, v, std::chars_format::general, 9);
}

void appendInteger(std::string& out, long long v) {
    // The longest long long takes 20 characters with its sign, so 24 are enough.
    char text[24];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    out.append(text, ec == std::errc() ? end : text);
}

// Quotes the field only when it holds a comma, a quote or a line break, and doubles inner quotes:
// a"b becomes "a""b". Other bytes pass unchanged, UTF-8 or not.
void appendCsvString(std::string& out, const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

struct TextField {
    const char* name;
    std::string AnalysisRecord::*text;
};
// Header, CSV row and JSON object all walk this table, so its order is the column order and a name
// cannot drift from its value.
constexpr TextField kTextFields[] = {
    {"note", &AnalysisRecord::note},     {"accidental", &AnalysisRecord::accidental},
    {"octave", &AnalysisRecord::octave}, {"actual", &AnalysisRecord::actual},
    {"ideal", &AnalysisRecord::ideal},   {"diff", &AnalysisRecord::diff},
    {"cents", &AnalysisRecord::cents}};

} // namespace

void appendJsonString(std::string& out, const std::string& s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        // A run of printable ASCII without quote or backslash, most of every text, goes in one piece.
        std::size_t plain = i;
        // Bytes from 0x80 up end the run whether char is signed (they fail >= 0x20) or unsigned
        // (they fail < 0x7F).
        while (plain < s.size() && s[plain] >= 0x20 && s[plain] < 0x7F && s[plain] != '"' && s[plain] != '\\')
            ++plain;
        if (plain > i) {
            out.append(s, i, plain - i);
            i = plain;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = utf8Length(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that begins no UTF-8 sequence
            // Steps over one byte only, so the next is judged afresh: FF 41 gives U+FFFD and then
            // A.
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    out += '"';
}

std::string analysisLogHeader(AnalysisLogFormat format, bool withFile) {
    if (format != AnalysisLogFormat::Csv) return {};
    std::string header = withFile ? "file," : "";
    header += "block,time,level,pitch,accepted";
    for (const TextField& f : kTextFields) {
        header += ',';
        header += f.name;
    }
    header += ",deviation,midi,locked\n";
    return header;
}

// The prefix ends in its own comma, so a record's first field can follow directly, and an empty
// prefix needs no special case.
std::string analysisRecordPrefix(AnalysisLogFormat format, const std::string* file) {
    std::string prefix;
    if (file == nullptr) return prefix;
    if (format == AnalysisLogFormat::Csv) {
        appendCsvString(prefix, *file);
        prefix += ',';
    } else {
        prefix += "\"file\":";
        appendJsonString(prefix, *file);
        prefix += ',';
    }
    return prefix;
}

void appendAnalysisRecord(std::string& out, AnalysisLogFormat format, const AnalysisRecord& record,
                          const std::string* file) {
    appendAnalysisRecord(out, format, record, analysisRecordPrefix(format, file));
}

void appendAnalysisRecord(std::string& out, AnalysisLogFormat format, const AnalysisRecord& r,
                          std::string_view prefix) {
    if (format == AnalysisLogFormat::Csv) {
        out += prefix;
        // The order of the appends from here to locked must match analysisLogHeader's columns.
        appendInteger(out, static_cast<long long>(r.block));
        out += ',';
        appendNumber(out, r.time, std::chars_format::fixed, 6);
        out += ',';
        appendInteger(out, r.level);
        out += ',';
        appendFloat(out, r.pitch);
        out += ',';
        appendFloat(out, r.accepted);
        for (const TextField& f : kTextFields) {
            out += ',';
            // Without a refresh the text fields stay empty but their commas remain, so later
            // columns keep their places.
            if (r.refreshed) appendCsvString(out, r.*f.text);
        }
        out += ',';
        // Tested here because appendFloat would write null, where CSV leaves the field empty.
        if (std::isfinite(r.deviation)) appendFloat(out, r.deviation);
        out += ',';
        if (r.midi) appendInteger(out, *r.midi);
        out += r.locked ? ",true\n" : ",false\n";
        return;
    }
    out += '{';
    out += prefix;
    out += "\"block\":";
    appendInteger(out, static_cast<long long>(r.block));
    out += ",\"time\":";
    appendNumber(out, r.time, std::chars_format::fixed, 6);
    out += ",\"level\":";
    appendInteger(out, r.level);
    out += ",\"pitch\":";
    appendFloat(out, r.pitch);
    out += ",\"accepted\":";
    appendFloat(out, r.accepted);
    // Unlike CSV, JSON leaves these keys out when the block refreshed nothing; deviation and midi
    // stay, as null when there is no value.
    if (r.refreshed) {
        for (const TextField& f : kTextFields) {
            out += ",\"";
            out += f.name;
            out += "\":";
            appendJsonString(out, r.*f.text);
        }
    }
    out += ",\"deviation\":";
    appendFloat(out, r.deviation);
    out += ",\"midi\":";
    if (r.midi)
        appendInteger(out, *r.midi);
    else
        out += "null";
    out += r.locked ? ",\"locked\":true}\n" : ",\"locked\":false}\n";
}
