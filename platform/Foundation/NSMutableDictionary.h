// SPDX-License-Identifier: MIT
// Maps from keys to objects that one thread at a time may change.
#pragma once

#include "Foundation/NSDictionary.h"

class NSMutableDictionary : public NSDictionary {
    QL_DECLARE_CLASS(NSMutableDictionary)
  public:
    NSMutableDictionary() = default;
    static NSMutableDictionary* dictionary();
    void setObject(id object, id key); // a later value for an equal key replaces the earlier one
};
