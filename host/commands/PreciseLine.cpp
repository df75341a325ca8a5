// SPDX-License-Identifier: MIT
// PreciseLine: the precise estimator's readout in the view's terms. [main-thread]
#include "host/commands/PreciseLine.h"

#include "core/DisplayCycle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

LedColour colour(quillane::LedColour c) {
    switch (c) {
    case quillane::LedColour::Green:
        return LedColour::Green;
    case quillane::LedColour::Yellow:
        return LedColour::Yellow;
    case quillane::LedColour::Red:
        return LedColour::Red;
    case quillane::LedColour::Blue:
        return LedColour::Blue;
    case quillane::LedColour::Off:
        // Off leaves the switch and shares the final return with a value outside the enumeration,
        // so each input yields a colour.
        break;
    }
    return LedColour::Gray; // a dark LED shows the grey image
}

} // namespace

PreciseLine::PreciseLine(TunerHost& host, double sampleRate)
    : engine_(host.engine()), sampleRate_(sampleRate),
      view_(OfflineView::temperamentsResource(host.engine()), sampleRate,
            quillane::EstimatorChoice::Kind::Precise),
      parameters_{NAN, NAN, NAN, NAN} {
    // The stored values start as NAN, which equals nothing, not even itself, so this first call
    // must get past the equality test and hand the view its parameters.
    followParameters();
}

// The unit's parameters as the view hears of them, anew whenever one changed (the window's controls).
void PreciseLine::followParameters() {
    const Float32 now[4] = {engine_.parameter(kAudioUnitScope_Global, kParam_ReferencePitch),
                            engine_.parameter(kAudioUnitScope_Global, kParam_Tuning),
                            engine_.parameter(kAudioUnitScope_Global, kParam_Tonic),
                            engine_.parameter(kAudioUnitScope_Global, kParam_Transpose)};
    if (std::equal(std::begin(now), std::end(now), std::begin(parameters_))) return;
    std::copy(std::begin(now), std::end(now), std::begin(parameters_));
    view_.setParameters(now[0], now[1], now[2], now[3]);
}

void PreciseLine::analyse(const Float32* samples, UInt32 frames, double seconds) {
    // Runs before the samples go in, so that a control moved since the last block already counts
    // for this one.
    followParameters();
    view_.analyse(samples, frames, seconds, record_);
}

// Starts from a copy of the given state and overwrites what the precise estimator supplies. While
// its cycle shows nothing, only the frequency is replaced, and the note, texts and meter stay as
// passed in.
ViewState PreciseLine::state(const ViewState& shown) {
    followParameters();
    ViewState s = shown;
    const quillane::DisplayCycle& cycle = view_.cycle();
    s.frequency = cycle.analysis.frequency;
    if (!cycle.showing) return s;
    const quillane::TuningReadout& r = cycle.shown;
    s.displayFrequency = cycle.shownFrequency;
    s.note = r.noteText();
    s.accidental = r.accidentalText();
    s.octave = r.octaveText();
    s.actual = r.measuredText();
    s.ideal = r.idealText();
    s.diff = r.differenceText();
    s.cents = r.centsText();
    // mFlat4 ... mFlat0, mNatural, mSharp0 ... mSharp4.
    for (std::size_t i = 0; i < 5; ++i) {
        // The flats are stored outward from the centre but drawn left to right, hence the
        // reversal: i = 0 puts flat[4] in slot 0, i = 4 puts flat[0] in slot 4, beside the natural
        // in slot 5. The sharps need none: sharp[0] lands in slot 6, sharp[4] in slot 10.
        s.tuningMeter[i] = colour(r.meter.flat[4 - i]);
        s.tuningMeter[6 + i] = colour(r.meter.sharp[i]);
    }
    s.tuningMeter[5] = cycle.centreLit ? colour(r.meter.centre) : LedColour::Gray;
    return s;
}
