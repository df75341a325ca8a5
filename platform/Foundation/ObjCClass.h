// SPDX-License-Identifier: MIT
// The class registry: one record per registered class, found by name, with what a layout file or a performed
// selector may reach by name. Filled at load time and read afterwards, from any thread.
#pragma once

#include "Foundation/NSObjCRuntime.h"

#include <functional>
#include <map>
#include <string>

// One registered class: its name, superclass, how to allocate an instance, and what a layout file or a
// performed selector may reach by name. Lookups walk up the superclass chain.
class ObjCClass {
  public:
    using Allocator = std::function<id()>;
    using Method = std::function<id(id self, id argument)>;      // a method taking at most one object
    using OutletSetter = std::function<bool(id self, id value)>; // false when the value has the wrong class
    using KeyGetter = std::function<id(id self)>;                // autoreleased NSNumber / NSString / object

    ObjCClass(std::string name, Class superclass, Allocator alloc, const void* imageAnchor);

    const std::string& name() const { return name_; }
    Class superclass() const { return superclass_; }
    // A fresh instance with one reference, not yet initialised (the caller sends its init method);
    // null for abstract classes.
    id alloc() const;
    bool isSubclassOfClass(Class other) const;
    // An address inside the shared library that defined the class; NSBundle bundleForClass: uses it.
    const void* imageAnchor() const { return imageAnchor_; }

    const Method* methodForSelector(const std::string& sel) const;
    const OutletSetter* outletNamed(const std::string& outlet) const;
    const KeyGetter* getterForKey(const std::string& key) const;

    void addMethod(const std::string& sel, Method m) { methods_[sel] = std::move(m); }
    void addOutlet(const std::string& name, OutletSetter s) { outlets_[name] = std::move(s); }
    void addKey(const std::string& key, KeyGetter g) { keys_[key] = std::move(g); }

  private:
    std::string name_;
    Class superclass_;
    Allocator alloc_;
    const void* imageAnchor_;
    std::map<std::string, Method> methods_;
    std::map<std::string, OutletSetter> outlets_;
    std::map<std::string, KeyGetter> keys_;
};

// The process-wide registry. Registering a name twice keeps the first class (two bundles defining the same
// class); the second registration is reported on standard error.
Class objc_getClass(const char* name);
Class NSClassFromString(NSString* name);
void objc_registerClass(ObjCClass* cls); // takes ownership
