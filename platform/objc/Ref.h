// Ref<T>: a strong reference to a reference-counted object.
//
// Holding a Ref keeps the object alive; the last Ref to go releases it. Ref is as cheap as a
// pointer to pass around; it converts to T* for calls, and from T* (retaining).
#pragma once

#include <cstddef>
#include <utility>

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : _p(p) { retainIt(); }
    Ref(const Ref& o) : _p(o._p) { retainIt(); }
    Ref(Ref&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) : _p(o.get()) {
        retainIt();
    }
    template <class U>
    Ref(Ref<U>&& o) noexcept : _p(o.detach()) {}
    ~Ref() { releaseIt(); }

    Ref& operator=(const Ref& o) {
        Ref(o).swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        Ref(std::move(o)).swap(*this);
        return *this;
    }
    Ref& operator=(T* p) {
        Ref(p).swap(*this);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        releaseIt();
        _p = nullptr;
        return *this;
    }

    // Takes over a reference the caller already owns (as alloc and class_createInstance give).
    static Ref adopt(T* p) {
        Ref r;
        r._p = p;
        return r;
    }
    // Gives up the reference without releasing it; the caller now owns it.
    T* detach() { return std::exchange(_p, nullptr); }

    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    operator T*() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }

    void swap(Ref& o) noexcept { std::swap(_p, o._p); }

private:
    void retainIt() {
        if (_p) _p->retain();
    }
    void releaseIt() {
        if (_p) _p->release();
    }
    T* _p = nullptr;
};
