// SPDX-License-Identifier: MIT
// The root object of the view side: reference counting with autorelease pools, and a class registry that
// finds classes by name and, per class, their outlets, actions, methods and key-value accessors by name.
// [any-thread] for retain/release; the registry is filled at load time and read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

class NSObject;
class NSString;
class NSArray;
class NSNumber;

using id = NSObject*;
using BOOL = bool;
constexpr BOOL YES = true;
constexpr BOOL NO = false;
using NSInteger = long;
using NSUInteger = unsigned long;
using NSTimeInterval = double;
using CGFloat = double;

// A selector is its name, as written in the class's registration ("QLNACallback:", "setToolTip:").
using SEL = const char*;

struct NSPoint {
    CGFloat x = 0, y = 0;
};
struct NSSize {
    CGFloat width = 0, height = 0;
};
struct NSRect {
    NSPoint origin;
    NSSize size;
};
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return NSRect{{x, y}, {w, h}};
}

class ObjCClass;
using Class = const ObjCClass*;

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

class NSObject {
  public:
    NSObject();
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    // Reference counting. A new object holds one reference. The last release sends dealloc.
    id retain();
    void release();
    id autorelease(); // released when the innermost autorelease pool of this thread drains
    NSUInteger retainCount() const;

    id init() { return this; }
    static Class class_();
    virtual Class getClass() const; // [obj class]
    bool isKindOfClass(Class cls) const;
    bool respondsToSelector(SEL sel) const; // a registered method, or a registered key read as a getter
    // Sends a registered method by name; null result for methods that return nothing. Unknown selector:
    // logs and raises NSInvalidArgumentException.
    id performSelector(SEL sel, id argument = nullptr);
    // Queues the message for the main thread's run loop (see NSRunLoop.h), keeping receiver and argument
    // alive until it has run. With waitUntilDone on the main thread it is performed at once.
    void performSelectorOnMainThread(SEL sel, id argument, BOOL waitUntilDone, NSArray* modes);
    void performSelectorOnMainThread(SEL sel, id argument, BOOL waitUntilDone); // the common modes

    // Key-value coding over the keys a class registers, its outlets included: an autoreleased NSNumber,
    // NSString or object, or null for an unknown key.
    id valueForKey(NSString* key);
    id valueForKey(const char* key);

    virtual NSString* description();
    virtual bool isEqual(id other) const { return other == this; }
    virtual NSUInteger hash() const { return reinterpret_cast<std::uintptr_t>(this); }

  protected:
    virtual ~NSObject();
    // Runs on the last release. Subclasses release what they own, then call their superclass's dealloc; the
    // root's dealloc frees the object.
    virtual void dealloc();
    // Makes retain and release no-ops: for constants that live as long as the process (NSSTR).
    void makeImmortal() { refCount_.store(kImmortalCount_, std::memory_order_relaxed); }

  private:
    static constexpr long kImmortalCount_ = 1L << 60;
    mutable std::atomic<long> refCount_{1};
};

// Holds the objects autoreleased on this thread while it lives (innermost pool first).
class NSAutoreleasePool {
  public:
    NSAutoreleasePool();
    ~NSAutoreleasePool(); // drain
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
    static void addObject(id object); // without a pool the object leaks and a warning is logged once
};

// A strong reference for C++ code that holds an object: retains on copy, releases on destruction.
template <class T> class NSRef {
  public:
    NSRef() = default;
    static NSRef adopt(T* p) {
        NSRef r;
        r.p_ = p;
        return r;
    } // takes over a +1 reference
    static NSRef retain(T* p) {
        if (p) p->retain();
        return adopt(p);
    }
    NSRef(const NSRef& o) : p_(o.p_) {
        if (p_) p_->retain();
    }
    NSRef(NSRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    NSRef& operator=(NSRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~NSRef() {
        if (p_) p_->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

  private:
    T* p_ = nullptr;
};

// ---- Class registration ------------------------------------------------------------------------------
// In one .cpp file per class:
//   QL_CLASS(QuillaneCocoaUIView, NSView,
//            ql::outlet("uiNoteText", &QuillaneCocoaUIView::uiNoteText),
//            ql::action("iaTuningChanged:", &QuillaneCocoaUIView::iaTuningChanged),
//            ql::method("QLNACallback:", &QuillaneCocoaUIView::QLNACallback),
//            ql::key("mPeak", &QuillaneCocoaUIView::mPeak));
// and in the class body QL_DECLARE_CLASS(QuillaneCocoaUIView) (declares class_() and getClass()).
// The class must be default-constructible; alloc() news one (abstract classes get no allocator). Classes
// register when their library loads; the superclass may live in another library. A class that registers
// nothing of its own writes QL_CLASS(FancyGadget, Gadget). Members of a base class may be named too.
namespace ql {

template <class T, class V> struct OutletSpec {
    const char* name;
    V* T::*member;
};
template <class T, class V> OutletSpec<T, V> outlet(const char* name, V* T::*member) {
    return {name, member};
}

template <class T, class F> struct MethodSpec {
    const char* sel;
    F T::*fn; // F is the member's function type, const-qualified for const methods
};
// An action or method: void f(id sender) / void f(Arg*) / R f() / R f(Arg*) where R is void or an object
// pointer.
template <class T, class F> MethodSpec<T, F> action(const char* sel, F T::*fn) {
    return {sel, fn};
}
template <class T, class F> MethodSpec<T, F> method(const char* sel, F T::*fn) {
    return {sel, fn};
}

template <class T, class V> struct KeySpec {
    const char* key;
    V T::*member;
};
// A data member (numbers become NSNumber, NSString*/objects stay as they are).
template <class T, class V> KeySpec<T, V> key(const char* key, V T::*member) {
    return {key, member};
}

id boxNumber(double value, bool isFloat); // autoreleased NSNumber
id boxObject(id value);

// news a T for alloc(); abstract classes have no allocator.
template <class T> ObjCClass::Allocator allocatorFor() {
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else
        return []() -> id { return new T(); };
}

template <class T> struct Registrar {
    ObjCClass* cls;
    template <class... S> void addAll(const S&... specs) { (add(specs), ...); }
    template <class U, class V> void add(const OutletSpec<U, V>& s) {
        static_assert(std::is_base_of_v<U, T>, "the outlet belongs to another class");
        auto member = s.member;
        cls->addOutlet(s.name, [member](id self, id value) {
            auto* typed = dynamic_cast<V*>(value);
            if (value && !typed) return false;
            static_cast<T*>(self)->*member = typed;
            return true;
        });
        // An outlet reads as a key too, as key-value coding reads an instance variable of that name.
        cls->addKey(s.name, [member](id self) -> id { return static_cast<T*>(self)->*member; });
    }
    template <class U, class F> void add(const MethodSpec<U, F>& s) {
        static_assert(std::is_base_of_v<U, T>, "the method belongs to another class");
        auto fn = s.fn;
        cls->addMethod(s.sel, [fn](id self, id arg) -> id { return invoke(static_cast<T*>(self), fn, arg); });
    }
    template <class U, class V> void add(const KeySpec<U, V>& s) {
        static_assert(std::is_base_of_v<U, T>, "the key belongs to another class");
        auto member = s.member;
        cls->addKey(s.key, [member](id self) -> id {
            const V& v = static_cast<T*>(self)->*member;
            if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>)
                return boxNumber(static_cast<double>(v), std::is_floating_point_v<V>);
            else
                return boxObject(v);
        });
    }
    // Results: objects as they are, numbers, booleans and enumerations (NSComparisonResult) as NSNumber.
    template <class R> static id result(R r) {
        if constexpr (std::is_pointer_v<R>)
            return const_cast<std::remove_const_t<std::remove_pointer_t<R>>*>(r);
        else if constexpr (std::is_arithmetic_v<R> || std::is_enum_v<R>)
            return boxNumber(static_cast<double>(r), std::is_floating_point_v<R>);
        else
            return nullptr;
    }
    template <class C, class M> static id call0(C* self, M fn) {
        using R = decltype((self->*fn)());
        if constexpr (std::is_void_v<R>) {
            (self->*fn)();
            return nullptr;
        } else
            return result((self->*fn)());
    }
    // The argument must be of the parameter's class; another object arrives as null.
    template <class A, class C, class M> static id call1(C* self, M fn, id arg) {
        A* typed = dynamic_cast<A*>(arg);
        using R = decltype((self->*fn)(typed));
        if constexpr (std::is_void_v<R>) {
            (self->*fn)(typed);
            return nullptr;
        } else
            return result((self->*fn)(typed));
    }
    template <class U, class R> static id invoke(T* self, R (U::*fn)(), id) { return call0(self, fn); }
    template <class U, class R> static id invoke(T* self, R (U::*fn)() const, id) { return call0(self, fn); }
    template <class U, class R, class A> static id invoke(T* self, R (U::*fn)(A*), id arg) {
        return call1<A>(self, fn, arg);
    }
    template <class U, class R, class A> static id invoke(T* self, R (U::*fn)(A*) const, id arg) {
        return call1<A>(self, fn, arg);
    }
};

} // namespace ql

#define QL_DECLARE_CLASS(T)                                                                                  \
  public:                                                                                                    \
    static Class class_();                                                                                   \
    Class getClass() const override {                                                                        \
        return T::class_();                                                                                  \
    }                                                                                                        \
                                                                                                             \
  private:

#define QL_CLASS(T, SUPER, ...)                                                                              \
    namespace {                                                                                              \
    const ObjCClass* ql_make_##T() {                                                                         \
        static int anchor;                                                                                   \
        auto* cls = new ObjCClass(#T, SUPER::class_(), ql::allocatorFor<T>(), &anchor);                      \
        [[maybe_unused]] ql::Registrar<T> r{cls};                                                            \
        r.addAll(__VA_ARGS__);                                                                               \
        objc_registerClass(cls);                                                                             \
        return objc_getClass(#T);                                                                            \
    }                                                                                                        \
    }                                                                                                        \
    Class T::class_() {                                                                                      \
        static Class c = ql_make_##T();                                                                      \
        return c;                                                                                            \
    }                                                                                                        \
    [[maybe_unused]] static const Class ql_registered_##T = T::class_();
