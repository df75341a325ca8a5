// SPDX-License-Identifier: MIT
// The tuning menu's titles as a host matches them against --tuning NAME without the view: item 0 is tuning 0
// (equal temperament), item 1 is no temperament and never matched, item k from 2 on is tuning k - 1.
// [any-thread]
#pragma once

#include <string>
#include <vector>

// The tuning a title names, compared without regard to case (Unicode simple case mapping of UTF-8), or -1.
int tuningForTitle(const std::vector<std::string>& titles, const std::string& name);
