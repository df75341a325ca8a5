// SPDX-License-Identifier: MIT
// The settings tune, live and listen keep between runs: the unit's class info (reference pitch,
// temperament, tonic, transposition) as a preset file in the unit's own format, with the input device and
// channel of listen and the estimator of tune beside the unit's keys, in
// $XDG_CONFIG_HOME/quillane/settings.plist (~/.config when the variable is unset). The unit ignores keys it
// does not know, so the file is a preset any host can restore. [main-thread]
#pragma once

#include "core/EstimatorChoice.h"
#include "host/engine/HostEngine.h"
#include "host/engine/UnitSettings.h"

#include <optional>
#include <string>
#include <vector>

// What listen listened to last.
struct KeptInput {
    std::string device; // the sound server's name of the device; empty: none kept
    std::string name;   // its description, for messages
    int channel = 0;    // 0: the mix of all channels, else that channel
};

class KeptSettings {
  public:
    // The file in the user's configuration folder; empty when neither XDG_CONFIG_HOME nor HOME is set.
    static std::string defaultPath();

    explicit KeptSettings(std::string path = defaultPath()) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Reads the file when there is one: the input it keeps, and with restoreUnit the unit's settings too
    // (announced to every parameter listener, as a host does after restoring). A file that is not a preset
    // of this unit, or larger than a preset may be, is left out with one warning line on stderr: the run
    // goes on with the defaults and keeps its own settings at the end. A name that is no regular file (a
    // symbolic link, a FIFO, a device) is left alone with one line: neither read nor ever written through.
    // The temperament is the one the file names, found among today's names (UnitSettings::followTemperament).
    void load(HostEngine& engine, bool restoreUnit, const UnitSettings::TuningNames& names);
    const KeptInput& input() const { return input_; }
    void setInput(const KeptInput& input) { input_ = input; }
    // Whether load() set the unit's settings from the file.
    bool restored() const { return restored_; }
    // The window a --gui run showed last ("stage", "editor"); empty when none is kept.
    const std::string& view() const { return view_; }
    void setView(const std::string& view) { view_ = view; }
    // The estimator tune's terminal line followed last (--estimator); nothing when none is kept.
    std::optional<quillane::EstimatorChoice::Kind> estimator() const { return estimator_; }
    void setEstimator(quillane::EstimatorChoice::Kind kind) { estimator_ = kind; }

    // Writes the unit's class info and the input through a temporary file renamed over the old one, so that
    // a run that dies halfway never leaves half a file. Makes the folder when it is missing. Throws
    // HostError naming the file. The temperament is named beside its number, by the menu's titles.
    void save(HostEngine& engine, const std::vector<std::string>& titles) const;

  private:
    std::string path_;
    KeptInput input_;
    std::string view_;
    bool restored_ = false;
    std::optional<quillane::EstimatorChoice::Kind> estimator_;
    bool leftAlone_ = false; // the name is no regular file: save() writes nothing
};
