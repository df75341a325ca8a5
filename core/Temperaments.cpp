// SPDX-License-Identifier: MIT
// The temperament tables: decoding the resource, the tables made from TemperamentsParser's entries in name
// order, the built-in table, and the tool tips. [any-thread]
#include "Temperaments.h"

#include "Interval.h"
#include "TemperamentsParser.h"
#include "text/NameOrder.h"
#include "text/Utf.h"
#include "text/Utf16Bytes.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quillane {

namespace {

constexpr std::size_t kRatios = TemperamentsParser::kRatios;

} // namespace

int Temperaments::caseInsensitiveOrder(const std::string& a, const std::string& b) {
    return text::compareIgnoringCase(a, b);
}

std::optional<std::u16string> Temperaments::decodeResource(std::string_view bytes) {
    std::optional<std::u16string> units = text::utf16FromBytes(bytes);
    if (!units || !text::isValidUtf16(*units)) return std::nullopt;
    return units;
}

// Sorting comes before refusal, and a refused entry leaves no gap: if the second of three is
// refused, the third gets tuning value 2.
std::optional<Temperaments> Temperaments::parse(std::u16string_view text, NameOrder order) {
    using Entry = TemperamentsParser::Entry;
    std::optional<std::vector<Entry>> entries = TemperamentsParser::entries(text);
    if (!entries) return std::nullopt;
    // Stable, so names the order calls equal, such as "Just" and "just", keep their dictionary
    // order and with it their tuning values.
    std::stable_sort(entries->begin(), entries->end(),
                     [order](const Entry& a, const Entry& b) { return order(a.name, b.name) < 0; });
    Temperaments result;
    for (const Entry& e : *entries) {
        Temperament t;
        if (!TemperamentsParser::table(e, t.ratios)) {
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
    // Widening char by char is right only for ASCII, and the result is dereferenced unchecked, so
    // the built-in text must remain a dictionary that parses.
    return *parse(std::u16string(ascii.begin(), ascii.end()));
}

Temperaments Temperaments::load(const std::optional<std::string_view>& resource, NameOrder order) {
    if (resource) {
        if (std::optional<std::u16string> text = decodeResource(*resource)) {
            // A dictionary that parses is returned even if it is empty or all its entries were
            // refused; the built-in table does not stand in then.
            if (std::optional<Temperaments> parsed = parse(*text, order)) return std::move(*parsed);
        }
    }
    return builtIn();
}

// The pointer leads into entries_, so it must not outlive this object or an assignment to it.
// Tuning 0, equal temperament, has no table and gives null.
const float* Temperaments::table(std::int32_t tuning) const noexcept {
    if (tuning < 1 || static_cast<std::size_t>(tuning) > entries_.size()) return nullptr;
    return entries_[static_cast<std::size_t>(tuning) - 1].ratios.data();
}

void Temperaments::centsFromEqualTemperament(const float* T, double (&c)[12]) {
    double d[kRatios];
    for (std::size_t k = 0; k < kRatios; ++k) {
        // Narrowed to float like the table's entries, so an entry holding that same float divides
        // to exactly 1.
        const auto equal = static_cast<float>(Interval::ratioOfSemitones(static_cast<double>(k)));
        d[k] = Interval::cents(static_cast<double>(T[k] / equal));
    }
    // In the built-in table degree 9 is about 5.865 cents above equal and degree 7 about 1.955, so
    // degree 7 reads -3.910 and degree 0 reads -5.865.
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
    // snprintf returns the full length without the terminator, so 511 characters still fit and 512
    // do not.
    if (static_cast<std::size_t>(n) < sizeof text) return std::string(text, static_cast<std::size_t>(n));
    // One more than the length, for the terminator, which the resize below drops.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(),
                  "cents = (%.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f)", c[0],
                  c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

} // namespace quillane
