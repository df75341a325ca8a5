// SPDX-License-Identifier: MIT
// Where a run of the unit starts, once its options are read and before anything opens the unit: the user's
// temperament file is checked, and a --scala scale (with its --kbm mapping) becomes this run's temperament,
// selected as the tuning, the mapping's keys setting the tonic and the reference pitch of A4. The parser
// only reads the names; reading the files, the temporary temperament file and the bundle override that the
// run's temperament makes are the run's. [main-thread]
#pragma once

#include "host/engine/HostOptions.h"

// Checks the user's temperament file, then reads the files named in options.scalaFile and options.kbmFile,
// installs the run's temperament (options.runTemperament, kept while any copy of the options lives) and sets
// the settings it implies. UsageError for a conflicting option, HostError naming the file and line.
void startRun(HostOptions& options);
