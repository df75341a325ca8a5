// SPDX-License-Identifier: MIT
// The temperament tables: decoding, what the tables need of the text library's reading of the property
// list (the top-level dictionary and the text of its lists' elements), number scanning, and the tables and
// tool tips. [any-thread]
#include "Temperaments.h"

#include "Interval.h"
#include "text/NameOrder.h"
#include "text/PropertyListReader.h"
#include "text/Utf.h"
#include "text/Utf16Bytes.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace quillane {

namespace {

constexpr std::size_t kRatios = 12;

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
float floatValueOf(std::u16string_view text) {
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

// What the tables need of one top-level entry: whether its value is a list, and its elements read as numbers.
struct Entry {
    std::string name;
    bool isList = false;
    std::vector<float> elements;
};

// A later entry with the same name replaces an earlier one, in the earlier one's place.
std::vector<Entry> merged(std::vector<Entry> entries) {
    std::vector<Entry> out;
    std::unordered_map<std::string, std::size_t> at;
    for (Entry& e : entries) {
        auto [it, inserted] = at.emplace(e.name, out.size());
        if (inserted)
            out.push_back(std::move(e));
        else
            out[it->second] = std::move(e);
    }
    return out;
}

// The entries of the text's top-level dictionary, or nothing when the text is no property list or its top
// level is not a dictionary.
std::optional<std::vector<Entry>> entriesOf(std::u16string_view text) {
    using ::quillane::text::PropertyListValue;
    const std::optional<PropertyListValue> top = ::quillane::text::PropertyListReader::read(text);
    if (!top || top->kind != PropertyListValue::Kind::Dictionary) return std::nullopt;
    std::vector<Entry> entries(top->keys.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PropertyListValue& value = top->elements[i];
        entries[i].name = top->keys[i];
        entries[i].isList = value.kind == PropertyListValue::Kind::Array;
        for (const PropertyListValue& element : value.elements)
            entries[i].elements.push_back(
                element.kind == PropertyListValue::Kind::String
                    ? floatValueOf(::quillane::text::utf8ToUtf16Mending(element.text))
                    : 0.0f);
    }
    return merged(std::move(entries));
}

// The table of one entry, or false when the entry is no temperament.
bool tableOf(const Entry& entry, std::array<float, kRatios>& table) {
    if (!entry.isList || entry.elements.size() < kRatios) return false;
    const std::vector<float>& x = entry.elements;
    table[0] = 1.0f;
    if (x[0] != 0.0f) {
        // Ratio form: pitches in any unit, divided by the first.
        for (std::size_t j = 1; j < kRatios; ++j)
            table[j] = x[j] / x[0];
    } else {
        // Cents form: offsets from the equal-tempered degrees, the sum formed in 32 bits.
        float degree = 0.0f;
        for (std::size_t j = 1; j < kRatios; ++j) {
            degree += static_cast<float>(Interval::kCentsPerSemitone);
            const float cents = x[j] + degree;
            table[j] = static_cast<float>(Interval::ratioOfCents(static_cast<double>(cents)));
        }
    }
    // A ratio that is 0, negative, infinite or not a number names no pitch; such a table would make every
    // later logarithm meaningless, so it is refused like a short one.
    for (std::size_t j = 1; j < kRatios; ++j)
        if (!(std::isfinite(table[j]) && table[j] > 0.0f)) return false;
    return true;
}

} // namespace

int Temperaments::caseInsensitiveOrder(const std::string& a, const std::string& b) {
    return text::compareIgnoringCase(a, b);
}

std::optional<std::u16string> Temperaments::decodeResource(std::string_view bytes) {
    std::optional<std::u16string> units = text::utf16FromBytes(bytes);
    if (!units || !text::isValidUtf16(*units)) return std::nullopt;
    return units;
}

std::optional<Temperaments> Temperaments::parse(std::u16string_view text, NameOrder order) {
    std::optional<std::vector<Entry>> entries = entriesOf(text);
    if (!entries) return std::nullopt;
    std::stable_sort(entries->begin(), entries->end(),
                     [order](const Entry& a, const Entry& b) { return order(a.name, b.name) < 0; });
    Temperaments result;
    for (const Entry& e : *entries) {
        Temperament t;
        if (!tableOf(e, t.ratios)) {
            ++result.refused_;
            continue;
        }
        t.name = e.name;
        result.entries_.push_back(std::move(t));
    }
    return result;
}

Temperaments Temperaments::builtIn() {
    const std::string_view ascii = kBuiltInText;
    return *parse(std::u16string(ascii.begin(), ascii.end()));
}

Temperaments Temperaments::load(const std::optional<std::string_view>& resource, NameOrder order) {
    if (resource) {
        if (std::optional<std::u16string> text = decodeResource(*resource)) {
            if (std::optional<Temperaments> parsed = parse(*text, order)) return std::move(*parsed);
        }
    }
    return builtIn();
}

const float* Temperaments::table(std::int32_t tuning) const noexcept {
    if (tuning < 1 || static_cast<std::size_t>(tuning) > entries_.size()) return nullptr;
    return entries_[static_cast<std::size_t>(tuning) - 1].ratios.data();
}

void Temperaments::centsFromEqualTemperament(const float* T, double (&c)[12]) {
    double d[kRatios];
    for (std::size_t k = 0; k < kRatios; ++k) {
        const auto equal = static_cast<float>(Interval::ratioOfSemitones(static_cast<double>(k)));
        d[k] = Interval::cents(static_cast<double>(T[k] / equal));
    }
    for (std::size_t k = 0; k < kRatios; ++k)
        c[k] = k == kToolTipZeroDegree ? 0.0 : d[k] - d[kToolTipZeroDegree];
}

std::string Temperaments::toolTip(const float* table) {
    double c[kRatios];
    centsFromEqualTemperament(table, c);
    char text[512];
    const int n = std::snprintf(
        text, sizeof text, "cents = (%.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f)",
        c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof text) return std::string(text, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(),
                  "cents = (%.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f)", c[0],
                  c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

} // namespace quillane
