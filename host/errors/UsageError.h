// SPDX-License-Identifier: MIT
// A command line the program cannot use: an unknown option, a missing or bad value, a missing or empty
// name. The program says so in one line and exits with status 2, as command-line tools do; every other
// failure is status 1. [main-thread]
#pragma once

#include "host/errors/HostError.h"

class UsageError : public HostError {
  public:
    using HostError::HostError;
};
