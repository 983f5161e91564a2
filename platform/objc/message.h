// Message sending: objc_msgSend<R>(receiver, selector, args...).
//
// Dispatch goes through the receiver's class chain with a per-class cache that every method
// change invalidates. A nil receiver gives a zero value (R{}). A selector that no class in the
// chain implements stops the process with "-[Class selector]: unrecognized selector sent to
// instance", as the device does. Each call checks its C++ signature against the type encoding of
// the method it found and stops the process with both encodings when they differ (define
// OBJC_NO_DISPATCH_CHECK to leave the check out).
#pragma once

#include <objc/NSObject.h>
#include <objc/cache.h>
#include <objc/encoding.h>
#include <objc/runtime.h>

#include <type_traits>
#include <utility>

// Interns a selector once per use site: SELECTOR("viewWillAppear:").
#define SELECTOR(name)                                                                             \
    ([]() noexcept -> SEL {                                                                        \
        static const SEL selector_ = sel_registerName(name);                                       \
        return selector_;                                                                          \
    }())

namespace objc {

namespace detail {
struct Found {
    IMP imp;
    const char* types;
};
// Lookup through the class chain that fills the cache; {nullptr, nullptr} when nothing
// implements `sel`.
Found lookupSlow(Class cls, SEL sel);
inline Found lookup(Class cls, SEL sel) {
    if (const CacheEntry* e = cachedEntry(cls, sel)) return {e->imp, e->types};
    return lookupSlow(cls, sel);
}
[[noreturn]] void unrecognizedSelector(id self, SEL sel);
[[noreturn]] void signatureMismatch(id self, SEL sel, const char* called, const char* method);
} // namespace detail

// What a value is passed as through an IMP: strong references travel as plain pointers.
template <class T>
struct param {
    using type = T;
};
template <class T>
struct param<Ref<T>> {
    using type = T*;
};
template <>
struct param<std::nullptr_t> {
    using type = id;
};
template <class T>
using param_t = typename param<std::decay_t<T>>::type;

template <class T>
param_t<T> unwrap(T&& v) {
    if constexpr (std::is_same_v<std::decay_t<T>, std::nullptr_t>)
        return nullptr;
    else
        return static_cast<param_t<T>>(std::forward<T>(v));
}

// Calls an implementation found or kept earlier (a hook's previous IMP).
template <class R = void, class... Args>
R callIMP(IMP imp, id self, SEL sel, Args&&... args) {
    using Fn = R (*)(id, SEL, param_t<Args>...);
    return reinterpret_cast<Fn>(imp)(self, sel, unwrap(std::forward<Args>(args))...);
}

// Trampolines that let a C++ member function serve as a method.
template <auto M>
struct Trampoline;
template <class C, class R, class... A, R (C::*M)(A...)>
struct Trampoline<M> {
    static R call(id self, SEL, A... a) { return (static_cast<C*>(self)->*M)(std::move(a)...); }
    static const char* types() { return internedMethodTypes<R, A...>(); }
};
template <class C, class R, class... A, R (C::*M)(A...) const>
struct Trampoline<M> {
    static R call(id self, SEL, A... a) {
        return (static_cast<const C*>(self)->*M)(std::move(a)...);
    }
    static const char* types() { return internedMethodTypes<R, A...>(); }
};

// Registers member function M as `selector` of `cls` (virtual members dispatch to overrides).
template <auto M>
bool addMethod(Class cls, const char* selector) {
    return class_addMethod(cls, sel_registerName(selector),
                           reinterpret_cast<IMP>(&Trampoline<M>::call), Trampoline<M>::types());
}

// A free function R f(id self, SEL _cmd, A...) as an IMP, and its encoding.
template <class Self, class R, class... A>
IMP imp(R (*fn)(Self*, SEL, A...)) {
    return reinterpret_cast<IMP>(fn);
}
template <class Self, class R, class... A>
const char* typesOf(R (*)(Self*, SEL, A...)) {
    return internedMethodTypes<R, A...>();
}

} // namespace objc

template <class R = void, class... Args>
R objc_msgSend(id self, SEL op, Args... args) {
    if (!self) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    const objc::detail::Found m = objc::detail::lookup(self->objcClassOfInstance(), op);
    if (!m.imp) objc::detail::unrecognizedSelector(self, op);
#ifndef OBJC_NO_DISPATCH_CHECK
    const char* called = objc::internedMethodTypes<R, Args...>();
    if (m.types != called) objc::detail::signatureMismatch(self, op, called, m.types);
#endif
    using Fn = R (*)(id, SEL, objc::param_t<Args>...);
    return reinterpret_cast<Fn>(m.imp)(self, op, objc::unwrap(std::move(args))...);
}
