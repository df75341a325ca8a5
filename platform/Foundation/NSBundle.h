// SPDX-License-Identifier: MIT
// Bundles of the view side, over the CoreFoundation bundle registry: the bundle that defined a class, a
// resource's path by name and type, the main bundle and its information dictionary. [any-thread]
#pragma once

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

class NSBundle : public NSObject {
    QL_DECLARE_CLASS(NSBundle)
  public:
    NSBundle() = default;
    ~NSBundle() override;
    static NSBundle* mainBundle();
    // The bundle whose shared library defined the class (found from the class's image anchor); the main
    // bundle for classes of the program itself.
    static NSBundle* bundleForClass(Class cls);
    static NSBundle* bundleWithPath(NSString* path); // null when the folder is no bundle
    static NSBundle* bundleWithIdentifier(NSString* identifier);

    NSString* bundlePath() const;
    NSString* resourcePath() const; // <bundle>/Contents/Resources
    NSString* bundleIdentifier() const;
    // Full path of Resources/<name>.<type>, or null when there is no such file.
    NSString* pathForResource(NSString* name, NSString* type) const;
    NSDictionary* infoDictionary() const; // strings, numbers, arrays and dictionaries of Info.plist
    id objectForInfoDictionaryKey(NSString* key) const;
    // Loads the bundle's shared library (once); false when it cannot be loaded.
    bool load();

  private:
    const void* cfBundle_ = nullptr; // the CFBundleRef this object stands for
    friend struct NSBundleAccess;
};
