// SPDX-License-Identifier: MIT
// The view's analysis state for one file, kept by quillane analyze in the tuner core's own types: the
// analysis step, the readout the view shows, its centre LED, and the temperaments of the view bundle that
// the unit names. It starts where the view starts once bound and told the unit's parameters: 440 Hz held
// and shown, both deadlines at 0. [any-thread], one thread at a time; analyse() allocates nothing beyond
// the texts of a refreshed readout.
#pragma once

#include "core/DisplayCycle.h"
#include "core/EstimatorChoice.h"
#include "core/Temperaments.h"
#include "core/TunerParameters.h"
#include "host/analysis/AnalysisRecord.h"
#include "host/engine/HostEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The view's first two tuning-menu items, from its layout: tuning 0, and an item that is no temperament.
inline constexpr const char* kEqualTemperamentTitle = "Equal Temperament";
inline constexpr const char* kNoTemperamentTitle = "\u2014";

class OfflineView {
  public:
    // The bytes of the temperaments resource the view would load: Temperaments.txt of the view bundle that
    // the unit's Cocoa view property names; nothing when it is missing or unreadable. Throws HostError when
    // the unit names no view bundle.
    static std::optional<std::string> temperamentsResource(HostEngine& engine);
    // Parses the temperaments as the view does (the built-in table when there are no bytes or they are no
    // temperaments). Each block's estimate comes from `estimator`: with the faithful one every field is the
    // view's; with the precise one the pitch is its estimate and the rest follows from it by the view's
    // rules.
    static std::shared_ptr<const quillane::Temperaments>
    parseTemperaments(const std::optional<std::string>& resource);
    OfflineView(const std::optional<std::string>& resource, double sampleRate,
                quillane::EstimatorChoice::Kind estimator = quillane::EstimatorChoice::Kind::Faithful);
    // Temperaments parsed once for every file of a run: a parsed table is never changed, so files analysed
    // on several threads read the same one.
    OfflineView(std::shared_ptr<const quillane::Temperaments> temperaments, double sampleRate,
                quillane::EstimatorChoice::Kind estimator = quillane::EstimatorChoice::Kind::Faithful);

    // The titles of the view's tuning menu, item by item: equal temperament, the item that is none, then
    // the temperaments in name order.
    std::vector<std::string> menuTitles() const;

    // The unit's parameter values, interpreted as the view interprets them; sets up the shown readout.
    void setParameters(Float32 referencePitch, Float32 tuning, Float32 tonic, Float32 transpose);

    // One block at `now` seconds: fills every field of `record` but the block number and time.
    void analyse(const Float32* samples, UInt32 frames, double now, AnalysisRecord& record);
    // What the view would show now: the readout, whether it names a note, the centre LED.
    const quillane::DisplayCycle& cycle() const noexcept { return cycle_; }

  private:
    const float* table() const noexcept { return temperaments_->table(parameters_.tuning); }

    float sampleRate_;
    std::shared_ptr<const quillane::Temperaments> temperaments_;
    quillane::TunerParameters parameters_;
    quillane::DisplayCycle cycle_; // what the view shows
    quillane::EstimatorChoice estimator_;
};
