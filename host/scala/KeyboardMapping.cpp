// SPDX-License-Identifier: MIT
// The keyboard-mapping reader. The file's lines, in order: map size, first and last key retuned, middle key,
// reference key, reference frequency, the degree that is the formal octave, then map-size degrees (or 'x'
// for a key left silent). [any-thread]
#include "host/scala/KeyboardMapping.h"

#include "host/scala/ScalaError.h"
#include "host/scala/ScalaText.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int kHighestKey = 127;
constexpr int kA4 = 69;

// Tail for the messages that refuse a map size, an octave degree or a mapping entry; it starts
// with a space because it is appended directly.
const char* const kPlainMapping =
    " (the tuner follows only the plain twelve-key mapping: map size 12 with degrees 0 to 11 in order, or 0, "
    "and the octave at degree 12)";

// A cursor over the data lines: each call of next() or of a method built on it uses up one
// non-blank line and records its number for error messages. It holds references, so the lines and
// the file name must outlive it.
struct Reader {
    const std::vector<scala::Line>& lines;
    const std::string& file;
    std::size_t at = 0;
    int lastLine = 0;

    // The first word of the next line that is not blank.
    std::string_view next(const char* what) {
        while (at < lines.size() && scala::firstWord(lines[at].text).empty())
            ++at;
        // lastLine still holds the last line that was read, so the message points to where the
        // file stopped; it is 0 when nothing was read, and the error then names only the file.
        if (at >= lines.size())
            throw ScalaError(file, lastLine, std::string("the file ends before the ") + what);
        lastLine = lines[at].number;
        // The view points into the string stored in lines, not into a copy. Whatever follows the
        // first word on the line is ignored.
        return scala::firstWord(lines[at++].text);
    }

    long integer(const char* what) {
        const std::string_view word = next(what);
        long value = 0;
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        // from_chars stops quietly at the first character it cannot use, so the end must be
        // checked too: "12.0" would otherwise pass as 12. A number too large for long sets ec.
        if (ec != std::errc() || end != word.data() + word.size())
            throw ScalaError(file, lastLine,
                             std::string("the ") + what + " \"" + std::string(word) +
                                 "\" is not a whole number");
        return value;
    }

    int key(const char* what) {
        const long value = integer(what);
        // The range is checked while the value is still a long, so the narrowing to int below
        // cannot change it.
        if (value < 0 || value > kHighestKey)
            throw ScalaError(file, lastLine,
                             std::string("the ") + what + " " + std::to_string(value) +
                                 " is not a key 0 to 127");
        return static_cast<int>(value);
    }

    double frequency() {
        const std::string_view word = next("reference frequency");
        double value = 0;
        // The fixed format takes no exponent, so "4.4e2" stops at the e and is refused. from_chars
        // does accept "inf" and "nan", hence the isfinite test.
        auto [end, ec] =
            std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::fixed);
        if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
            throw ScalaError(file, lastLine,
                             "the reference frequency \"" + std::string(word) + "\" is not a number");
        if (value <= 0)
            throw ScalaError(file, lastLine,
                             "the reference frequency " + std::string(word) + " is not above 0 Hz");
        return value;
    }
};

} // namespace

KeyboardMapping KeyboardMapping::read(const std::string& path) {
    return parse(scala::readFile(path), path);
}

// The file has no field names, only an order, so the reads below must stay in the sequence of its
// lines.
KeyboardMapping KeyboardMapping::parse(std::string_view text, const std::string& fileName) {
    const std::vector<scala::Line> lines = scala::dataLines(text, fileName);
    Reader in{lines, fileName};
    KeyboardMapping m;
    const long size = in.integer("map size");
    const int sizeLine = in.lastLine;
    if (size != 0 && size != 12)
        throw ScalaError(fileName, sizeLine, "a map size of " + std::to_string(size) + kPlainMapping);
    // The two keys are checked but not kept: the result has no field for the retuned range.
    const int first = in.key("first key");
    const int last = in.key("last key");
    if (first > last)
        throw ScalaError(fileName, in.lastLine,
                         "the last key " + std::to_string(last) + " is below the first key " +
                             std::to_string(first));
    m.middleNote = in.key("middle key");
    m.referenceNote = in.key("reference key");
    m.referenceFrequency = in.frequency();
    const long octave = in.integer("octave degree");
    // Degree 0 is accepted for the octave only together with map size 0; a map of 12 must say 12.
    if (octave != 12 && !(size == 0 && octave == 0))
        throw ScalaError(fileName, in.lastLine,
                         "the octave at degree " + std::to_string(octave) + kPlainMapping);
    // Runs twelve times or, for map size 0, not at all. Entries are compared as text, so "x" and
    // "03" are both refused in place of 3.
    for (long k = 0; k < size; ++k) {
        const std::string_view word = in.next("end of the mapping");
        if (word != std::to_string(k))
            throw ScalaError(fileName, in.lastLine,
                             "key " + std::to_string(k) + " of the mapping is \"" + std::string(word) +
                                 "\", not degree " + std::to_string(k) + kPlainMapping);
    }
    return m;
}

double KeyboardMapping::a4Frequency(const ScalaScale& scale) const {
    // Cents of a key above the unison's key: its degree in the scale plus its octaves.
    auto centsOf = [&](int key) {
        const int steps = key - middleNote;
        // Division rounded down, since C++ rounds toward zero. One key below the unison, steps is
        // -1, octave is -(12 / 12) = -1 and degree is -1 + 12 = 11; plain division would give
        // degree -1 and index outside the array.
        const int octave = steps >= 0 ? steps / 12 : -((11 - steps) / 12);
        const int degree = steps - 12 * octave;
        return 1200.0 * octave + scale.cents[static_cast<std::size_t>(degree)];
    };
    // Only the distance between the two keys matters, so with key 69 as the reference the given
    // frequency comes back unchanged. With unison and reference both on key 60 at 261.63 Hz and a
    // degree 9 of 900 cents, the factor is 2^0.75 and the result about 440 Hz.
    return referenceFrequency * std::exp2((centsOf(kA4) - centsOf(referenceNote)) / 1200.0);
}
