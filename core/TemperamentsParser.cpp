// SPDX-License-Identifier: MIT
// TemperamentsParser: the Temperaments resource's text read through the text library's property-list
// reader, its elements scanned as the platform's floatValue scans text, and each entry's twelve ratios.
// [any-thread]: plain functions over their arguments.
#include "TemperamentsParser.h"

#include "Interval.h"
#include "text/PropertyListReader.h"
#include "text/Utf.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace quillane {

namespace {

// The white space the platform's number reading skips: ASCII white space and Unicode's space separators,
// line and paragraph separators and U+0085.
bool isNumberSpace(char16_t c) {
    return c == ' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The magnitude's decimal exponent of a number that does not fit a double: above 0 it overflowed.
bool overflows(std::string_view run) {
    std::size_t i = 0;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    long long digitsBeforePoint = 0, zerosAfterPoint = 0;
    bool seenPoint = false, seenDigit = false;
    for (; i < run.size() && run[i] != 'e' && run[i] != 'E'; ++i) {
        if (run[i] == '.') {
            seenPoint = true;
        } else if (!seenPoint) {
            if (seenDigit || run[i] != '0') digitsBeforePoint += 1, seenDigit = true;
        } else if (!seenDigit) {
            if (run[i] == '0')
                ++zerosAfterPoint;
            else
                seenDigit = true;
        }
    }
    long long exponent = 0;
    if (i < run.size()) {
        ++i;
        bool negative = false;
        if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
        for (; i < run.size(); ++i)
            exponent = std::min(exponent * 10 + (run[i] - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    const long long magnitude = digitsBeforePoint > 0 ? digitsBeforePoint - 1 : -(zerosAfterPoint + 1);
    return magnitude + exponent > 0;
}

// Text read as a number as the platform's floatValue reads it: leading white space skipped, then the longest
// run of "0-9 + - . e E" converted as the C locale reads a double (what does not convert is ignored, so "1e"
// is 1 and "1,5" is 1), 0 for no number, infinite beyond the float range.
} // namespace

float TemperamentsParser::floatValue(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isNumberSpace(text[i]))
        ++i;
    std::string run;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) break;
        run.push_back(static_cast<char>(c));
    }
    std::string_view digits = run;
    // A leading plus sign is the C reading's, not the C++ one's; a second sign after it is no number.
    if (!digits.empty() && digits[0] == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) return 0.0f;
    }
    double d = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (error == std::errc::invalid_argument) return 0.0f;
    if (error == std::errc::result_out_of_range) {
        const std::string_view used(digits.data(), static_cast<std::size_t>(end - digits.data()));
        if (!overflows(used)) return 0.0f;
        d = used[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

namespace {

// A later entry with the same name replaces an earlier one, in the earlier one's place.
std::vector<TemperamentsParser::Entry> merged(std::vector<TemperamentsParser::Entry> entries) {
    std::vector<TemperamentsParser::Entry> out;
    std::unordered_map<std::string, std::size_t> at;
    for (TemperamentsParser::Entry& e : entries) {
        auto [it, inserted] = at.emplace(e.name, out.size());
        if (inserted)
            out.push_back(std::move(e));
        else
            out[it->second] = std::move(e);
    }
    return out;
}

} // namespace

std::optional<std::vector<TemperamentsParser::Entry>> TemperamentsParser::entries(std::u16string_view text) {
    using ::quillane::text::PropertyListValue;
    const std::optional<PropertyListValue> top = ::quillane::text::PropertyListReader::read(text);
    if (!top || top->kind != PropertyListValue::Kind::Dictionary) return std::nullopt;
    std::vector<Entry> found(top->keys.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const PropertyListValue& value = top->elements[i];
        found[i].name = top->keys[i];
        found[i].isList = value.kind == PropertyListValue::Kind::Array;
        for (const PropertyListValue& element : value.elements)
            found[i].elements.push_back(element.kind == PropertyListValue::Kind::String
                                            ? floatValue(::quillane::text::utf8ToUtf16Mending(element.text))
                                            : 0.0f);
    }
    return merged(std::move(found));
}

bool TemperamentsParser::table(const Entry& entry, std::array<float, kRatios>& ratios) {
    if (!entry.isList || entry.elements.size() < kRatios) return false;
    const std::vector<float>& x = entry.elements;
    ratios[0] = 1.0f;
    if (x[0] != 0.0f) {
        // Ratio form: pitches in any unit, divided by the first.
        for (std::size_t j = 1; j < kRatios; ++j)
            ratios[j] = x[j] / x[0];
    } else {
        // Cents form: offsets from the equal-tempered degrees, the sum formed in 32 bits.
        float degree = 0.0f;
        for (std::size_t j = 1; j < kRatios; ++j) {
            degree += static_cast<float>(Interval::kCentsPerSemitone);
            const float cents = x[j] + degree;
            ratios[j] = static_cast<float>(Interval::ratioOfCents(static_cast<double>(cents)));
        }
    }
    // A ratio that is 0, negative, infinite or not a number names no pitch; such a table would make every
    // later logarithm meaningless, so it is refused like a short one.
    for (std::size_t j = 1; j < kRatios; ++j)
        if (!(std::isfinite(ratios[j]) && ratios[j] > 0.0f)) return false;
    return true;
}

} // namespace quillane
