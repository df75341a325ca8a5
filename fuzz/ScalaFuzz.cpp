// SPDX-License-Identifier: MIT
// Fuzz target: the Scala scale and keyboard-mapping readers and the temperament-text reader of the host,
// chosen by the first byte. libFuzzer's thread. Each answers a value or a ScalaError, nothing else; a scale
// read is twelve rising pitches below the octave, and its entry, written as the view's text, reads back the
// same through our reader, through the platform's property-list parser and through the tuner core's
// temperament loader, which the view and the other front ends use.
#include "FuzzSupport.h"

#include "Foundation/Foundation.h"
#include "core/Temperaments.h"
#include "host/scala/KeyboardMapping.h"
#include "host/scala/ScalaError.h"
#include "host/scala/ScalaScale.h"
#include "host/scala/TemperamentList.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

void checkScale(const std::string& text) {
    ScalaScale scale;
    try {
        scale = ScalaScale::parse(text, "fuzz.scl");
    } catch (const ScalaError&) {
        return;
    }
    FUZZ_CHECK(!scale.name.empty(), "a scale without a name");
    FUZZ_CHECK(scale.cents[0] == 0.0, "the unison at %f cents", scale.cents[0]);
    for (std::size_t k = 1; k < 12; ++k)
        FUZZ_CHECK(scale.cents[k] > scale.cents[k - 1] && scale.cents[k] < 1200.001, "degree %zu at %f cents",
                   k, scale.cents[k]);
    const std::vector<std::string> values = scale.temperamentValues();
    FUZZ_CHECK(values.size() == 12, "%zu values", values.size());
    for (const std::string& v : values) {
        double x = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
        FUZZ_CHECK(ec == std::errc() && end == v.data() + v.size() && std::isfinite(x), "value \"%s\"",
                   v.c_str());
    }

    TemperamentList list;
    list.add({scale.name, values});
    const std::string written = list.text("fuzz");
    const TemperamentList again = TemperamentList::parse(written, "fuzz.txt");
    FUZZ_CHECK(again.entries() == list.entries(), "the entry of \"%s\" did not read back",
               scale.name.c_str());
    auto* dict =
        dynamic_cast<NSDictionary*>(NSString::stringWithStdString(written)->propertyListOrError(nullptr));
    FUZZ_CHECK(dict && dict->count() == 1, "the view's parser does not read the entry of \"%s\"",
               scale.name.c_str());
    auto* key = dynamic_cast<NSString*>(dict->allKeys()->objectAtIndex(0));
    FUZZ_CHECK(key && key->stdString() == scale.name, "the view reads the name \"%s\" as \"%s\"",
               scale.name.c_str(), key ? key->UTF8String() : "(none)");

    // The core's loader: the same name, and ratios within single precision of the scale's pitches.
    std::string utf16("\xFF\xFE", 2);
    for (char16_t u : fuzz::utf16Units(written)) {
        utf16.push_back(static_cast<char>(u & 0xFF));
        utf16.push_back(static_cast<char>(u >> 8));
    }
    const quillane::Temperaments loaded = quillane::Temperaments::load(std::string_view(utf16));
    FUZZ_CHECK(loaded.size() == 1 && loaded.refusedCount() == 0 && loaded.entries()[0].name == scale.name,
               "the core does not read the entry of \"%s\"", scale.name.c_str());
    for (std::size_t k = 0; k < 12; ++k) {
        const double expected = std::exp2(scale.cents[k] / 1200.0);
        FUZZ_CHECK(std::fabs(loaded.entries()[0].ratios[k] / expected - 1.0) < 1e-5, "degree %zu: %f for %f",
                   k, static_cast<double>(loaded.entries()[0].ratios[k]), expected);
    }
}

void checkMapping(const std::string& text) {
    KeyboardMapping mapping;
    try {
        mapping = KeyboardMapping::parse(text, "fuzz.kbm");
    } catch (const ScalaError&) {
        return;
    }
    FUZZ_CHECK(mapping.tonic() >= 0 && mapping.tonic() < 12, "tonic %d", mapping.tonic());
    ScalaScale equal;
    for (std::size_t k = 0; k < 12; ++k)
        equal.cents[k] = 100.0 * static_cast<double>(k);
    const double a4 = mapping.a4Frequency(equal);
    FUZZ_CHECK(a4 > 0 && !std::isnan(a4), "A4 at %f Hz", a4);
}

void checkList(const std::string& text) {
    TemperamentList list;
    try {
        list = TemperamentList::parse(text, "fuzz.txt");
    } catch (const ScalaError&) {
        return;
    }
    const TemperamentList again = TemperamentList::parse(list.text("fuzz"), "fuzz.txt");
    FUZZ_CHECK(again.entries() == list.entries(), "a list of %zu entries did not read back",
               list.entries().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    NSAutoreleasePool pool;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        checkScale(text);
        break;
    case 1:
        checkMapping(text);
        break;
    default:
        checkList(text);
        break;
    }
    return 0;
}
