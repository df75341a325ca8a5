// SPDX-License-Identifier: MIT
// Fuzz target: the tuner core's temperaments loader on the bytes of a Temperaments resource, then the tables
// read by the readout and the tonic menu under settings taken from the input's last bytes. The core alone:
// no Qt, no platform layer, no file. libFuzzer's one thread.
#include "FuzzSupport.h"

#include "core/Temperaments.h"
#include "core/TuningReadout.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using quillane::Temperaments;
using quillane::TunerParameters;
using quillane::TuningReadout;

void checkTables(const Temperaments& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        const float* table = t.table(static_cast<std::int32_t>(i + 1));
        FUZZ_CHECK(table == t.entries()[i].ratios.data(), "tuning %zu names another table", i + 1);
        FUZZ_CHECK(table[0] == 1.0f, "table %zu starts at %g", i + 1, static_cast<double>(table[0]));
        for (int k = 1; k < 12; ++k)
            FUZZ_CHECK(std::isfinite(table[k]) && table[k] > 0.0f, "table %zu has ratio %g at %d", i + 1,
                       static_cast<double>(table[k]), k);
        if (i > 0)
            FUZZ_CHECK(Temperaments::caseInsensitiveOrder(t.entries()[i - 1].name, t.entries()[i].name) <= 0,
                       "\"%s\" listed before \"%s\"", t.entries()[i - 1].name.c_str(),
                       t.entries()[i].name.c_str());
        const std::string tip = Temperaments::toolTip(table);
        FUZZ_CHECK(tip.rfind("cents = (", 0) == 0 && tip.back() == ')', "tool tip \"%s\"", tip.c_str());
    }
    FUZZ_CHECK(!t.table(0) && !t.table(-1) && !t.table(static_cast<std::int32_t>(t.size() + 1)),
               "a table for a tuning that has none");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Settings from the end of the input, the resource from the rest. Tuning values run past the tables;
    // tonic, transposition and reference take any value, as the unit stores whatever a host sets.
    TunerParameters p;
    p.tuning = input.ConsumeIntegralInRange<std::int32_t>(-2, 40);
    p.tonic = input.ConsumeIntegral<std::int32_t>();
    p.transpose = input.ConsumeIntegral<std::int32_t>();
    p.referencePitch = input.ConsumeBool() ? input.ConsumeFloatingPointInRange<float>(349.0f, 499.9f)
                                           : input.ConsumeFloatingPoint<float>();
    // Only frequencies the analysis accepts reach the readout.
    const float frequency = input.ConsumeFloatingPointInRange<float>(26.716f, 4308.669f);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const Temperaments loaded = Temperaments::load(std::string_view(bytes));
    checkTables(loaded);
    // Text that decodes and parses gives exactly what loading gives; text that does not falls back.
    const auto text = Temperaments::decodeResource(bytes);
    const auto parsed = text ? Temperaments::parse(*text) : std::nullopt;
    const Temperaments& expected = parsed ? *parsed : Temperaments::builtIn();
    FUZZ_CHECK(expected.size() == loaded.size() && expected.refusedCount() == loaded.refusedCount(),
               "loading gives %zu tables, parsing %zu", loaded.size(), expected.size());

    const float* table = loaded.table(p.tuning);
    float pitches[12];
    TuningReadout::tonicMenuPitches(p, table, pitches);
    for (int j = 0; j < 12; ++j)
        FUZZ_CHECK(!TuningReadout::tonicMenuTitle(j, pitches[j]).empty(), "no title for item %d", j);
    FUZZ_CHECK(p.transpose == 0 || TuningReadout::transpositionLabel(p.transpose).rfind("C = ", 0) == 0,
               "label for %d", p.transpose);
    TuningReadout r;
    if (TuningReadout::compute(frequency, p, table, r)) {
        FUZZ_CHECK(r.note >= TuningReadout::kLowestNote && r.note <= TuningReadout::kHighestNote,
                   "note %lld outside the readout", static_cast<long long>(r.note));
        FUZZ_CHECK(r.writtenNote == r.note - p.transpose && r.midiNote == r.writtenNote + 12,
                   "written note %lld for %lld", static_cast<long long>(r.writtenNote),
                   static_cast<long long>(r.note));
        FUZZ_CHECK(r.locked == (r.meter.hasCents && r.meter.cents >= -2 && r.meter.cents <= 2),
                   "lock %d at %d", r.locked, r.meter.cents);
        FUZZ_CHECK(!r.noteText().empty() && !r.measuredText().empty() && !r.idealText().empty() &&
                       !r.differenceText().empty() && !r.octaveText().empty(),
                   "an empty readout text");
    }
    return 0;
}
