// SPDX-License-Identifier: MIT
// The temperament of one run's --scala file: the view's temperaments (the user's or the shipped ones) with
// the scale added, written to a private temporary folder that becomes the view bundle's resource override
// for as long as this object lives. [main-thread]
#pragma once

#include "host/scala/ScalaScale.h"

#include <string>

class RunTemperament {
  public:
    // ScalaError when the scale, the temperament files or the temporary folder fail, or when the scale
    // would be a 32nd temperament.
    RunTemperament(const ScalaScale& scale, const std::string& unitBundle);
    // Removes the folder; the user's folder is the override again.
    ~RunTemperament();
    RunTemperament(const RunTemperament&) = delete;
    RunTemperament& operator=(const RunTemperament&) = delete;

    // The name the tuning menu shows for the scale.
    const std::string& name() const { return name_; }
    const std::string& folder() const { return folder_; }
    // Removes the folder now, for a program that is about to end without unwinding (the window system gone).
    void removeFolder() const;

  private:
    std::string name_;
    std::string folder_;
};
