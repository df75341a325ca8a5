// SPDX-License-Identifier: MIT
// The settings a host makes on its unit, as a host makes them: the preset first (the unit's class info from
// an XML property list, announced to every listener), then each single setting through AUParameterSet, and
// at the end the unit's class info saved as a preset. Used with the view (tune, snapshot, live) and without
// it (analyze). [main-thread], or the one thread that owns the engine.
#pragma once

#include "host/engine/HostEngine.h"
#include "host/engine/HostOptions.h"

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

    // The listener library's calls through which settings reach the listeners (the view): AUParameterSet
    // and AUParameterListenerNotify. That library delivers on the Foundation run loops and so brings Qt;
    // the session, which opens views, installs them (TunerHost), and the program's own part never links
    // them, so that analyze starts without Qt. While none are installed no listener can exist: a parameter
    // is set on the unit alone, and an announcement has nobody to reach. [any-thread]
    struct ListenerCalls {
        OSStatus (*set)(AUParameterListenerRef, void*, const AudioUnitParameter*, AudioUnitParameterValue,
                        UInt32) = nullptr;
        OSStatus (*notify)(AUParameterListenerRef, void*, const AudioUnitParameter*) = nullptr;
    };
    static void useListenerCalls(const ListenerCalls& calls);

    UnitSettings(HostEngine& engine, const HostOptions& options);

    // Checks, before any work, that --save-preset's file can be written and is none of the files read.
    static void checkPresetPlace(const HostOptions& options);
    // Restores a preset file; HostError for one that is missing, unreadable, over 1 MiB, not a preset of this
    // unit, or holding a value outside its parameter's range (then nothing is applied). The temperament is
    // the one the preset names (see followTemperament), whatever its number is today.
    void restorePreset(const std::string& path, const TuningNames& names);
    // Sets each single setting the options name.
    void apply(const TuningNames& names);
    // Writes the unit's class info to --save-preset's file, if one was named, replacing it whole, with the
    // name of its temperament among the menu's titles beside it.
    void savePresetIfAsked(const std::vector<std::string>& titles) const;

    // After a preset was restored through the class info, which tells no listener: every parameter announced
    // to every listener, as a host does (none can be where the listener library is not linked).
    static void announceEveryParameter(HostEngine& engine);

    // The tuning number of a temperament is its place in the menu, which is in name order: an imported
    // temperament moves every one after it. The host's own presets and kept settings therefore name the
    // temperament too, under a key of their own beside the unit's (which the unit and other hosts ignore).
    // Adds that name for the unit's tuning now, when the titles hold it.
    static void recordTemperament(HostEngine& engine, CFMutableDictionaryRef classInfo,
                                  const std::vector<std::string>& titles);
    // After the preset is restored: the tuning of the temperament it names, when that has another number
    // today; a name the menu no longer holds gives equal temperament, with one line on stderr that says so
    // (what: "--preset FILE", "the kept settings in FILE"). A preset that names none keeps its number.
    static void followTemperament(HostEngine& engine, CFDictionaryRef preset, const TuningNames& names,
                                  const std::string& what);

  private:
    // Throws HostError naming the first parameter value of the preset outside that parameter's range.
    void checkPresetValues(const std::string& what, CFDictionaryRef preset) const;
    void setParameter(AudioUnitParameterID id, Float32 value);

    HostEngine& engine_;
    const HostOptions& options_;
};
