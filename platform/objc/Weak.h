// Weak<T>: a zeroing weak reference. It never keeps its object alive and reads nil once the
// object is freed. Superviews, delegates and targets are weak, as in UIKit.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* p) : _box(objc::detail::weakBoxFor(p)) {}
    Weak(const Ref<T>& r) : Weak(r.get()) {}
    Weak(const Weak& o) : _box(o._box) { objc::detail::weakBoxRetain(_box); }
    Weak(Weak&& o) noexcept : _box(std::exchange(o._box, nullptr)) {}
    ~Weak() { objc::detail::weakBoxRelease(_box); }

    Weak& operator=(const Weak& o) {
        Weak(o).swap(*this);
        return *this;
    }
    Weak& operator=(Weak&& o) noexcept {
        Weak(std::move(o)).swap(*this);
        return *this;
    }
    Weak& operator=(T* p) {
        Weak(p).swap(*this);
        return *this;
    }

    // The object while it lives, else nullptr. Not retained: use lock() where another thread
    // could release the last strong reference meanwhile.
    T* get() const { return static_cast<T*>(objc::detail::weakBoxGet(_box)); }
    // A strong reference to the object, or nil once it is being freed.
    Ref<T> lock() const { return Ref<T>::adopt(static_cast<T*>(objc::detail::weakBoxLock(_box))); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

    void swap(Weak& o) noexcept { std::swap(_box, o._box); }

private:
    objc::detail::WeakBox* _box = nullptr;
};
