// SPDX-License-Identifier: MIT
// NSRef, the strong reference that C++ code holds an object by. As thread-safe as retain and release.
#pragma once

#include <utility>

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
