// SPDX-License-Identifier: MIT
// The settings a host makes on its unit, as a host makes them: the preset first (the unit's class info from
// an XML property list, announced to every listener), then each single setting through AUParameterSet, and
// at the end the unit's class info saved as a preset. Used with the view (tune, snapshot, live) and without
// it (analyze). [main-thread], or the one thread that owns the engine.
#pragma once

#include "host/HostEngine.h"
#include "host/HostOptions.h"

#include <functional>
#include <string>
#include <vector>

class UnitSettings {
  public:
    // How --tuning NAME is matched: the tuning a name stands for (-1 for none), and the menu's titles item by
    // item for the message that lists them.
    struct TuningNames {
        std::function<int(const std::string&)> forName;
        std::function<std::vector<std::string>()> titles;
    };

    UnitSettings(HostEngine& engine, const HostOptions& options);

    // Checks, before any work, that --save-preset's file can be written and is none of the files read.
    static void checkPresetPlace(const HostOptions& options);
    // Restores a preset file; HostError for one that is missing, unreadable, over 1 MiB, not a preset of this
    // unit, or holding a value outside its parameter's range (then nothing is applied).
    void restorePreset(const std::string& path);
    // Sets each single setting the options name.
    void apply(const TuningNames& names);
    // Writes the unit's class info to --save-preset's file, if one was named, replacing it whole.
    void savePresetIfAsked() const;

  private:
    // Throws HostError naming the first parameter value of the preset outside that parameter's range.
    void checkPresetValues(const std::string& what, CFDictionaryRef preset) const;
    void setParameter(AudioUnitParameterID id, Float32 value);

    HostEngine& engine_;
    const HostOptions& options_;
};
