// SPDX-License-Identifier: MIT
// How a class registers itself, its outlets, actions, methods and keys with the class registry (QL_CLASS,
// QL_DECLARE_CLASS). Registration runs when the class's library loads.
#pragma once

#include "Foundation/ObjCClass.h"

#include <type_traits>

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
