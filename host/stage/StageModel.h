// SPDX-License-Identifier: MIT
// The stage view as values: blocks in, what the view shows out. Each block goes through the core's analysis
// step (level, estimate, acceptance, the held frequency) with the estimate from one seam, the core's choice
// of estimator (the faithful one by default, the precise one when asked); each accepted pitch is read against
// the target note under the four parameters and the temperament, goes into the history, and renews the
// signal; the frames the view draws move the strobe and end the signal after its timeout. Time is seconds on
// any forward clock, the same for blocks and frames. [main-thread]: one thread at a time.
#pragma once

#include "host/stage/DeviationHistory.h"
#include "host/stage/StageReading.h"
#include "host/stage/StrobePhase.h"
#include "host/stage/TargetNote.h"

#include "core/BlockAnalysis.h"
#include "core/EstimatorChoice.h"
#include "core/TunerParameters.h"

#include <array>
#include <cstdint>

class StageModel {
  public:
    // The in-tune band, cents either way, and how long without a pitch the view waits to say "no signal".
    static constexpr double kDefaultInTuneCents = 2.0;
    static constexpr double kLowestInTuneCents = 0.5, kHighestInTuneCents = 10.0;
    static constexpr double kDefaultSignalTimeout = 0.4; // seconds
    static constexpr double kLowestSignalTimeout = 0.1, kHighestSignalTimeout = 3.0;
    // Beyond this deviation the strobe runs no faster: at 60 frames a second it still shows its direction.
    static constexpr double kStrobeCentsLimit = 50.0;

    // Which estimator reads the blocks; the precise one starts afresh. The faithful one until told.
    void setEstimator(quillane::EstimatorChoice::Kind kind);
    quillane::EstimatorChoice::Kind estimator() const { return kind_; }

    // The four parameters and the twelve ratios of the temperament they name (null: equal temperament);
    // the reading follows at once.
    void setParameters(const quillane::TunerParameters& parameters, const float* table) noexcept;
    const quillane::TunerParameters& parameters() const { return parameters_; }

    // The target; after changing it call retarget() so that the reading follows.
    TargetNote& target() { return target_; }
    const TargetNote& target() const { return target_; }
    void retarget() noexcept;

    // Clamped to their ranges.
    void setInTuneCents(double cents) noexcept;
    void setSignalTimeout(double seconds) noexcept;
    double inTuneCents() const { return inTuneCents_; }
    double signalTimeout() const { return signalTimeout_; }

    // One block of samples at `now` seconds. A new rate, or a block longer than any before, prepares the
    // estimator again (which allocates); other blocks allocate nothing.
    void analyse(const float* samples, std::uint32_t frames, float sampleRate, double now);
    // One block whose estimate is known (`estimate` hertz, 0 for none) at level `level`.
    void advance(float estimate, std::int32_t level, double now) noexcept;
    // One frame of the view at `now`: the strobe moves on by the time since the last frame, and the signal
    // ends once nothing has been heard for the timeout.
    void frame(double now) noexcept;

    // The pitch of sounding note `note` under the parameters and the temperament, hertz; 0 when the readout
    // names no such note. What the reference tone plays.
    float pitchOf(std::int64_t note) const noexcept;

    const StageReading& reading() const { return reading_; }
    const DeviationHistory& history() const { return history_; }
    double strobePhase() const { return strobe_.phase(); }
    std::int32_t level() const { return analysis_.level; }
    // Counts every change of what the view shows but the strobe: a view redraws its texts only when it moved.
    std::uint64_t revision() const { return revision_; }
    // When the last pitch was heard; meaningful once reading().hasNote.
    double lastHeard() const { return lastHeard_; }

  private:
    // The reading of the held frequency against the target; false when it names no note.
    bool read() noexcept;

    quillane::EstimatorChoice estimators_;
    quillane::EstimatorChoice::Kind kind_ = quillane::EstimatorChoice::Kind::Faithful;
    float preparedRate_ = 0;
    std::uint32_t preparedFrames_ = 0;
    quillane::BlockAnalysis analysis_;
    quillane::TunerParameters parameters_;
    std::array<float, 12> table_{};
    bool tempered_ = false;
    TargetNote target_;
    double inTuneCents_ = kDefaultInTuneCents;
    double signalTimeout_ = kDefaultSignalTimeout;
    StageReading reading_;
    DeviationHistory history_;
    StrobePhase strobe_;
    double lastHeard_ = 0;
    double lastFrame_ = 0;
    bool framed_ = false;
    std::uint64_t revision_ = 0;
};
