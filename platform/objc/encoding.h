// Type encodings derived from C++ types, as the runtime records them ("v@:B", "B@:@").
//
// Scalars follow the device's letters; any pointer to an object is "@"; a struct type opts in with
// OBJC_ENCODE_STRUCT. Strings (std::string, std::optional<std::string>) stand in for NSString and
// encode as "@"; a callable (std::function) stands in for a block and encodes as "@?".
#pragma once

#include <objc/runtime.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

template <class T>
class Ref;

namespace objc {

template <class T, class Enable = void>
struct encode;

#define OBJC_ENCODE_AS(Type, Code)                                                                 \
    template <>                                                                                    \
    struct encode<Type> {                                                                          \
        static constexpr const char* value = Code;                                                 \
    }

OBJC_ENCODE_AS(void, "v");
OBJC_ENCODE_AS(bool, "B");
OBJC_ENCODE_AS(char, "c");
OBJC_ENCODE_AS(signed char, "c");
OBJC_ENCODE_AS(unsigned char, "C");
OBJC_ENCODE_AS(short, "s");
OBJC_ENCODE_AS(unsigned short, "S");
OBJC_ENCODE_AS(int, "i");
OBJC_ENCODE_AS(unsigned int, "I");
OBJC_ENCODE_AS(long, "q");
OBJC_ENCODE_AS(unsigned long, "Q");
OBJC_ENCODE_AS(long long, "q");
OBJC_ENCODE_AS(unsigned long long, "Q");
OBJC_ENCODE_AS(float, "f");
OBJC_ENCODE_AS(double, "d");
OBJC_ENCODE_AS(SEL, ":");
OBJC_ENCODE_AS(Class, "#");
OBJC_ENCODE_AS(IMP, "^?");
OBJC_ENCODE_AS(const char*, "*");
OBJC_ENCODE_AS(char*, "*");
OBJC_ENCODE_AS(std::string, "@");
OBJC_ENCODE_AS(std::optional<std::string>, "@");
OBJC_ENCODE_AS(std::nullptr_t, "@");

// Objects, by pointer or by strong reference.
template <class T>
struct encode<T*, std::enable_if_t<std::is_base_of_v<NSObject, T>>> {
    static constexpr const char* value = "@";
};
template <class T>
struct encode<Ref<T>> {
    static constexpr const char* value = "@";
};
template <class Sig>
struct encode<std::function<Sig>> {
    static constexpr const char* value = "@?";
};
template <class T>
struct encode<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr const char* value = encode<std::underlying_type_t<T>>::value;
};

// A struct type opts in with its encoding, e.g.
// OBJC_ENCODE_STRUCT(CGSize, "{CGSize=dd}");
#define OBJC_ENCODE_STRUCT(Type, Code)                                                             \
    namespace objc {                                                                               \
    template <>                                                                                    \
    struct encode<Type> {                                                                          \
        static constexpr const char* value = Code;                                                 \
    };                                                                                             \
    }

template <class T>
using encoded_t = std::remove_cv_t<std::remove_reference_t<T>>;

// "R@:A..." for a method returning R and taking A... after self and _cmd.
template <class R, class... A>
std::string methodTypes() {
    std::string s = encode<encoded_t<R>>::value;
    s += "@:";
    ((s += encode<encoded_t<A>>::value), ...);
    return s;
}

// Interned once per signature, so a dispatch check is a pointer compare.
template <class R, class... A>
const char* internedMethodTypes() {
    static const char* const types = objc_internTypes(methodTypes<R, A...>().c_str());
    return types;
}

} // namespace objc
