// NSObject: the root of every object. An object knows its runtime class (isa), counts its
// references, and carries associated objects and weak references on demand.
//
// Objects are made with T::alloc() and an init... member that returns the object or nil:
//     Ref<UIView> v = UIView::alloc()->initWithFrame(frame);
// A class takes part in the runtime by naming itself in its body and its source:
//     class UIView : public UIResponder { OBJC_CLASS(UIView, UIResponder) ... };
// (OBJC_CLASS_WITH_INIT where the class declares its own init()).
//     OBJC_IMPLEMENT(UIView)                 // in UIView.cpp, or
//     OBJC_IMPLEMENT_WITH_METHODS(UIView)    // and define UIView::objcMethods(Class) there,
//                                            // registering the selectors reached by name.
// Classes register when their library loads, so objc_getClass finds them from then on.
#pragma once

#include <objc/Ref.h>
#include <objc/runtime.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

namespace objc::detail {
struct Extras;
struct WeakBox;
struct ObjectAccess;
// Weak-reference boxes: a box outlives its object and reads nil once the object is freed.
WeakBox* weakBoxFor(NSObject* obj);
void weakBoxRetain(WeakBox* box);
void weakBoxRelease(WeakBox* box);
NSObject* weakBoxGet(WeakBox* box);
NSObject* weakBoxLock(WeakBox* box);

template <class T>
Ref<T> allocate();
template <class T>
Class registerCxx(const char* name);
} // namespace objc::detail

class NSObject {
public:
    using super = void;
    static Class objcClass();
    static Ref<NSObject> alloc();
    static void objcMethods(Class cls);

    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject();

    NSObject* init() { return this; }

    void retain() const { _refCount.fetch_add(1, std::memory_order_relaxed); }
    void release() const;
    uint32_t retainCount() const { return _refCount.load(std::memory_order_relaxed); }
    // Retains unless the object is already being freed; false then.
    bool tryRetain() const;

    Class objcClassOfInstance() const { return _isa; }
    const char* className() const;
    bool isKindOfClass(Class cls) const;
    bool isMemberOfClass(Class cls) const { return _isa == cls; }
    bool respondsToSelector(SEL sel) const;

    // What a copying association stores. Immutable objects answer themselves; mutable ones
    // override this to give an independent copy.
    virtual Ref<NSObject> copy();
    virtual std::string description() const;

private:
    template <class T>
    friend Ref<T> objc::detail::allocate();
    friend struct objc::detail::ObjectAccess;

    Class _isa = nullptr;
    mutable std::atomic<uint32_t> _refCount{1};
    mutable std::atomic<objc::detail::Extras*> _extras{nullptr};
};

namespace objc::detail {

template <class T>
Ref<T> allocate() {
    T* obj = new T();
    obj->_isa = T::objcClass();
    return Ref<T>::adopt(obj);
}

template <class T>
id factory() {
    return allocate<T>().detach();
}

template <class T>
Class registerCxx(const char* name) {
    id (*make)() = nullptr;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) make = &factory<T>;
    Class cls = objc_registerClass(name, T::super::objcClass(), make);
    T::objcMethods(cls);
    return cls;
}

} // namespace objc::detail

// Declares the class's runtime face, and an init() that runs the superclass's and gives Name*.
#define OBJC_CLASS(Name, Super)                                                                    \
    OBJC_CLASS_WITH_INIT(Name, Super)                                                              \
    Name* init() {                                                                                 \
        return static_cast<Name*>(Super::init());                                                  \
    }

// The same for a class that declares its own init().
#define OBJC_CLASS_WITH_INIT(Name, Super)                                                          \
public:                                                                                            \
    using super = Super;                                                                           \
    static Class objcClass();                                                                      \
    static Ref<Name> alloc();                                                                      \
    static void objcMethods(Class cls);

#define OBJC_IMPLEMENT_CLASS_(Name)                                                                \
    Class Name::objcClass() {                                                                      \
        static const Class cls = ::objc::detail::registerCxx<Name>(#Name);                         \
        return cls;                                                                                \
    }                                                                                              \
    Ref<Name> Name::alloc() {                                                                      \
        return ::objc::detail::allocate<Name>();                                                   \
    }                                                                                              \
    [[maybe_unused]] static const Class objc_registration_##Name = Name::objcClass();

#define OBJC_IMPLEMENT(Name)                                                                       \
    OBJC_IMPLEMENT_CLASS_(Name)                                                                    \
    void Name::objcMethods(Class) {}

#define OBJC_IMPLEMENT_WITH_METHODS(Name) OBJC_IMPLEMENT_CLASS_(Name)
