// SPDX-License-Identifier: MIT
// The Scala scale reader. Values are checked as they are read so that every fault names its own line.
// [any-thread]
#include "host/scala/ScalaScale.h"

#include "host/scala/ScalaError.h"
#include "host/scala/ScalaText.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace {

// The octave a scale must close with, and how far from 1200 cents a written octave may be (rounding in a
// cents value written to a few decimals).
constexpr double kOctaveCents = 1200.0;
constexpr double kOctaveTolerance = 0.001;

// A run of decimal digits as a number (exact up to 2^53, which is beyond any ratio a scale needs); false
// for anything else.
bool parseDigits(std::string_view text, double& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// One pitch word as cents above the unison.
double parsePitch(std::string_view word, const std::string& file, int line) {
    if (word.find('.') != std::string_view::npos) {
        std::string_view digits = word;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        double cents = 0;
        auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), cents, std::chars_format::fixed);
        if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(cents))
            throw ScalaError(file, line,
                             "\"" + std::string(word) +
                                 "\" is not a number (a pitch is cents "
                                 "such as 386.3 or a ratio such as 5/4)");
        return cents;
    }
    const std::size_t slash = word.find('/');
    std::string_view top = word.substr(0, slash);
    std::string_view bottom =
        slash == std::string_view::npos ? std::string_view("1") : word.substr(slash + 1);
    const bool negative = !top.empty() && top.front() == '-';
    if (negative) top.remove_prefix(1);
    double numerator = 0, denominator = 0;
    if (!parseDigits(top, numerator) || !parseDigits(bottom, denominator))
        throw ScalaError(file, line,
                         "\"" + std::string(word) +
                             "\" is not a number (a pitch is cents "
                             "such as 386.3 or a ratio such as 5/4)");
    if (negative || numerator == 0 || denominator == 0)
        throw ScalaError(file, line,
                         "the ratio " + std::string(word) +
                             " is zero or negative (a ratio is "
                             "two positive whole numbers)");
    const double cents = 1200.0 * std::log2(numerator / denominator);
    if (!std::isfinite(cents))
        throw ScalaError(file, line, "the ratio " + std::string(word) + " is out of range");
    return cents;
}

std::string trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF (the platform's strings refuse
// them, and the view would then refuse the whole temperament file).
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t follow = 0;
        char32_t cp = c;
        char32_t lowest = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC0 && c < 0xE0) {
            follow = 1;
            cp = c & 0x1F;
            lowest = 0x80;
        } else if (c >= 0xE0 && c < 0xF0) {
            follow = 2;
            cp = c & 0x0F;
            lowest = 0x800;
        } else if (c >= 0xF0 && c < 0xF8) {
            follow = 3;
            cp = c & 0x07;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i <= follow) return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
        i += follow + 1;
    }
    return true;
}

// Scala files from older tools are often Latin-1: a description that is not UTF-8 is read as Latin-1.
// Control characters (Latin-1's 0x80 ... 0x9F among them) would only garble a menu title and become spaces.
std::string menuTitle(std::string_view description) {
    std::string utf8;
    const bool isUtf8 = validUtf8(description);
    for (char ch : description) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || (!isUtf8 && c >= 0x80 && c < 0xA0)) {
            utf8.push_back(' ');
        } else if (c < 0x80 || isUtf8) {
            utf8.push_back(ch);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return trimmed(utf8);
}

} // namespace

ScalaScale ScalaScale::read(const std::string& path) {
    return parse(scala::readFile(path), path);
}

ScalaScale ScalaScale::parse(std::string_view text, const std::string& fileName) {
    const std::vector<scala::Line> lines = scala::dataLines(text, fileName);
    if (lines.empty()) throw ScalaError(fileName, 0, "no description line (the file holds no scale)");
    ScalaScale scale;
    scale.name = menuTitle(lines[0].text);
    if (scale.name.empty()) scale.name = std::filesystem::path(fileName).stem().string();

    // The note count: the first word of the next line that is not blank.
    std::size_t at = 1;
    while (at < lines.size() && scala::firstWord(lines[at].text).empty())
        ++at;
    if (at >= lines.size()) throw ScalaError(fileName, 0, "no note count after the description line");
    const std::string_view countWord = scala::firstWord(lines[at].text);
    long count = 0;
    auto [end, ec] = std::from_chars(countWord.data(), countWord.data() + countWord.size(), count);
    if (ec != std::errc() || end != countWord.data() + countWord.size())
        throw ScalaError(fileName, lines[at].number,
                         "the note count \"" + std::string(countWord) + "\" is not a whole number");
    if (count != 12)
        throw ScalaError(fileName, lines[at].number,
                         std::to_string(count) +
                             " notes; the tuner's temperaments have 12 notes to the octave");

    double previous = 0;
    int read = 0;
    int lastLine = lines[at].number;
    for (++at; at < lines.size() && read < 12; ++at) {
        const std::string_view word = scala::firstWord(lines[at].text);
        if (word.empty()) continue;
        const int number = lines[at].number;
        const double cents = parsePitch(word, fileName, number);
        if (cents <= previous)
            throw ScalaError(fileName, number,
                             "the pitch " + std::string(word) +
                                 " is not above the one before it (the scale must "
                                 "rise from the unison to the octave)");
        ++read;
        lastLine = number;
        if (read < 12) {
            scale.cents[static_cast<std::size_t>(read)] = cents;
        } else if (std::fabs(cents - kOctaveCents) > kOctaveTolerance) {
            throw ScalaError(
                fileName, number,
                "the last pitch " + std::string(word) +
                    " is not the octave 2/1 (1200 cents), which the tuner's temperaments repeat at");
        }
        previous = cents;
    }
    if (read < 12)
        throw ScalaError(fileName, lastLine,
                         "the file ends after " + std::to_string(read) + " of its 12 pitches");
    return scale;
}

std::vector<std::string> ScalaScale::temperamentValues() const {
    // Six decimals: a millionth of a cent, far below what the view's single-precision ratios hold. Written
    // without the C library's locale, which Qt may have set to one with a decimal comma.
    std::vector<std::string> values{"0"};
    for (std::size_t k = 1; k < 12; ++k) {
        char number[32];
        const double offset = cents[k] - 100.0 * static_cast<double>(k);
        const auto [end, ec] =
            std::to_chars(number, number + sizeof number, offset, std::chars_format::fixed, 6);
        values.emplace_back(number, ec == std::errc() ? end : number);
    }
    return values;
}
