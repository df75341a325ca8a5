// SPDX-License-Identifier: MIT
// The stage view's model. [main-thread]
#include "host/stage/StageModel.h"

#include "core/Interval.h"
#include "core/LevelMeter.h"
#include "core/PitchClass.h"
#include "core/TuningReadout.h"

#include <algorithm>
#include <cmath>

using quillane::Interval;
using quillane::LevelMeter;
using quillane::PitchClass;
using quillane::TuningReadout;

void StageModel::setEstimator(quillane::EstimatorChoice::Kind kind) {
    kind_ = kind;
    preparedRate_ = 0; // prepared again at the next block
}

// The twelve ratios are copied, so the caller's table need not outlive the call. With a null table
// the old ratios stay in table_, but tempered_ keeps them from being read.
void StageModel::setParameters(const quillane::TunerParameters& parameters, const float* table) noexcept {
    parameters_ = parameters;
    tempered_ = table != nullptr;
    if (table) std::copy(table, table + 12, table_.begin());
    retarget();
}

void StageModel::retarget() noexcept {
    ++revision_;
    // A false result is ignored here: read() then leaves the previous reading as it was.
    if (reading_.hasNote) read();
}

void StageModel::setInTuneCents(double cents) noexcept {
    // NaN is the one value unequal to itself; std::clamp would let it through, and no deviation
    // would then count as in tune.
    if (!(cents == cents)) return;
    inTuneCents_ = std::clamp(cents, kLowestInTuneCents, kHighestInTuneCents);
    ++revision_;
    reading_.inTune = reading_.hasNote && std::abs(reading_.shownCents) <= inTuneCents_;
}

void StageModel::setSignalTimeout(double seconds) noexcept {
    if (!(seconds == seconds)) return;
    signalTimeout_ = std::clamp(seconds, kLowestSignalTimeout, kHighestSignalTimeout);
    ++revision_;
}

void StageModel::analyse(const float* samples, std::uint32_t frames, float sampleRate, double now) {
    // Shorter blocks reuse the preparation: after 1024 frames, one of 256 at the same rate
    // prepares nothing. A new rate resets the size as well, even to a smaller one.
    if (sampleRate != preparedRate_ || frames > preparedFrames_) {
        estimators_.prepare(kind_, sampleRate, frames);
        preparedRate_ = sampleRate;
        preparedFrames_ = frames;
    }
    advance(estimators_.estimate(samples, frames),
            LevelMeter::levelForPeak(LevelMeter::peakOf(samples, frames)), now);
}

void StageModel::advance(float estimate, std::int32_t level, double now) noexcept {
    analysis_.level = level;
    ++revision_;
    const quillane::BlockAnalysis::Step step = analysis_.advance(estimate, now);
    if (step.accepted && read()) {
        reading_.signal = StageReading::Signal::Heard;
        lastHeard_ = now;
        history_.add(now, reading_.cents);
    } else {
        // NAN marks a block without a usable pitch. The reading and lastHeard_ stay untouched, so
        // the timeout keeps running from the last pitch heard.
        history_.add(now, NAN);
    }
    frame(now);
}

void StageModel::frame(double now) noexcept {
    // Blocks and drawn frames both come through here, so each moves the strobe only by the time
    // since the latest call. The first call merely sets the start, and an earlier `now` neither
    // moves the strobe nor turns lastFrame_ back.
    if (framed_ && now > lastFrame_ && reading_.signal == StageReading::Signal::Heard)
        strobe_.advance(std::clamp(reading_.cents, -kStrobeCentsLimit, kStrobeCentsLimit), now - lastFrame_);
    if (!framed_ || now > lastFrame_) lastFrame_ = now;
    framed_ = true;
    if (reading_.signal == StageReading::Signal::Heard && now - lastHeard_ > signalTimeout_) {
        reading_.signal = StageReading::Signal::Silent;
        ++revision_;
    }
}

bool StageModel::read() noexcept {
    const float f = analysis_.frequency;
    const float* table = tempered_ ? table_.data() : nullptr;
    TuningReadout nearest;
    if (!TuningReadout::compute(f, parameters_, table, nearest)) return false;
    const std::int64_t note = target_.noteFor(f, parameters_.referencePitch, nearest.note);
    const float pitch = note == nearest.note ? nearest.idealFrequency : pitchOf(note);
    // All failing exits come before the first write to reading_, so a failure never leaves it half
    // updated. This one catches the 0 from pitchOf().
    if (!(pitch > 0)) return false;
    reading_.hasNote = true;
    reading_.note = note;
    reading_.writtenNote = note - parameters_.transpose;
    reading_.frequency = f;
    reading_.targetFrequency = pitch;
    reading_.cents = Interval::cents(static_cast<double>(f) / static_cast<double>(pitch));
    // For example, 2.04 cents becomes 20.4, then 20, then 2.0, which is in tune for a band of 2.0;
    // -0.04 rounds to -0.0.
    double shown = std::round(reading_.cents * 10.0) / 10.0;
    if (shown == 0.0) shown = 0.0; // no "-0.0"
    reading_.shownCents = shown;
    reading_.inTune = std::abs(shown) <= inTuneCents_;
    return true;
}

float StageModel::pitchOf(std::int64_t note) const noexcept {
    // The readout of the note's equal-tempered pitch, whose nearest note it is, gives its tempered pitch.
    const double equal = static_cast<double>(parameters_.referencePitch) *
                         Interval::ratioOfSemitones(static_cast<double>(note - PitchClass::kReferenceNote));
    TuningReadout readout;
    if (!TuningReadout::compute(static_cast<float>(equal), parameters_, tempered_ ? table_.data() : nullptr,
                                readout) ||
        readout.note != note)
        return 0.0f;
    return readout.idealFrequency;
}
