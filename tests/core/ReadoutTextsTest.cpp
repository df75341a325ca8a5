// SPDX-License-Identifier: MIT
// ReadoutTexts: after every readout of a sequence, each text is the one the readout itself gives, however
// the fields changed from the one before (one at a time, all at once, to -0 and back, not-a-number, the
// cents appearing and going). One thread.
#include "core/ReadoutTexts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using quillane::ReadoutTexts;
using quillane::TuningReadout;

TuningReadout readout(int pitchClass, std::int64_t octave, float frequency, float ideal, bool hasCents,
                      std::int32_t cents) {
    TuningReadout r;
    r.writtenPitchClass = pitchClass;
    r.writtenOctave = octave;
    r.frequency = frequency;
    r.idealFrequency = ideal;
    r.difference = frequency - ideal;
    r.meter.hasCents = hasCents;
    r.meter.cents = cents;
    return r;
}

TEST(ReadoutTexts, AreTheReadoutsOwnAfterEveryChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<TuningReadout> sequence = {
        readout(9, 4, 440.0f, 440.0f, true, 0),      // the first: every text made
        readout(9, 4, 440.0f, 440.0f, true, 0),      // nothing changed
        readout(9, 4, 441.3f, 440.0f, true, 5),      // the pitch and the cents
        readout(9, 4, 441.3f, 440.0f, false, 5),     // the cents go, their number stays
        readout(10, 4, 466.0f, 466.2f, true, -1),    // another note, same octave
        readout(10, 5, 932.3f, 932.3f, true, -1),    // another octave, same pitch class
        readout(0, -1, -0.0f, 0.0f, true, 0),        // an octave shown as "-", -0 Hz
        readout(0, -1, 0.0f, -0.0f, true, 0),        // the zeros swap signs
        readout(0, 0, nan, 16.35f, false, 0),        // not-a-number
        readout(0, 0, -nan, 16.35f, false, 0),       // of the other sign
        readout(11, 8, 7902.1f, 7902.13f, true, 49), // everything at once
    };
    ReadoutTexts texts;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const TuningReadout& r = sequence[i];
        texts.show(r);
        EXPECT_EQ(texts.note(), r.noteText()) << i;
        EXPECT_EQ(texts.accidental(), r.accidentalText()) << i;
        EXPECT_EQ(texts.octave(), r.octaveText()) << i;
        EXPECT_EQ(texts.measured(), r.measuredText()) << i;
        EXPECT_EQ(texts.ideal(), r.idealText()) << i;
        EXPECT_EQ(texts.difference(), r.differenceText()) << i;
        EXPECT_EQ(texts.cents(), r.centsText()) << i;
    }
}

} // namespace
