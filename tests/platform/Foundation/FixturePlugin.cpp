// SPDX-License-Identifier: MIT
// A class registered from a shared library inside a bundle, loaded by BundleTest.
#include "Foundation/Foundation.h"

class PluginGadget : public NSObject {
    QL_DECLARE_CLASS(PluginGadget)
  public:
    int mTurns = 7;
    NSString* greet() { return NSSTR("hi from the plug-in"); }
};

QL_CLASS(PluginGadget, NSObject, ql::key("mTurns", &PluginGadget::mTurns),
         ql::method("greet", &PluginGadget::greet))
