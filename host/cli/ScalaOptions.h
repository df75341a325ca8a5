// SPDX-License-Identifier: MIT
// --scala FILE.scl [--kbm FILE.kbm]: the scale becomes this run's temperament, selected as the tuning; the
// mapping's keys set the tonic and the reference pitch of A4. [main-thread]
#pragma once

#include "host/engine/HostOptions.h"

// Checks the user's temperament file, then reads the files named in options.scalaFile and options.kbmFile,
// installs the run's temperament and sets the settings it implies. HostError naming the file and line (or
// the conflicting option) on failure.
void applyScalaOptions(HostOptions& options);
