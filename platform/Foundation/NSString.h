// NSString: strings are std::string (UTF-8) throughout; what remains of the class is its
// formatter.
//
// stringWithFormat checks each conversion against the C++ type of its argument:
//   %@          std::string, std::string_view, std::optional<std::string> (nullopt prints
//               "(null)"), or an object (NSObject*, Ref<T>; printed with description(), nil as
//               "(null)")
//   %d %i %c    an integer of at most 32 bits (bool and enums included); %u %x %X %o unsigned
//   %ld %li %lu %lx %lld %llu %zu %zd ...   a 64-bit integer
//   %f %e %g (and %lf, %F %E %G)   a float or double
//   %s          a C string (const char*, a string literal; nullptr prints "(null)")
//   %%          a percent sign
// with the flags - + space # 0, a width and a precision written as digits. A conversion that does
// not match its argument, a missing or extra argument, or a conversion it does not know ("%hd",
// "%*d", "%1$@") is a programming error: it throws std::invalid_argument naming the format,
// the argument's position and both types. An argument type that no conversion takes does not
// compile.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace foundation::detail {

// One argument as the formatter sees it: what kind of value, and the value.
struct FormatArgument {
    enum class Kind : uint8_t { Integer, Real, CString, String, Object };
    Kind kind = Kind::Integer;
    uint8_t size = 0;      // bytes, for integers
    bool isSigned = false; // for integers
    bool isNull = false;   // nullopt string, nil object, null C string
    int64_t integer = 0;   // the bits of the integer, sign-extended when signed
    double real = 0;
    std::string_view text; // String and CString
    const NSObject* object = nullptr;
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
FormatArgument formatArgument(const T& value) {
    using U = std::remove_cvref_t<T>;
    FormatArgument a;
    if constexpr (std::is_enum_v<U>) {
        return formatArgument(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (std::is_integral_v<U>) {
        a.kind = FormatArgument::Kind::Integer;
        a.size = sizeof(U);
        a.isSigned = std::is_signed_v<U>;
        a.integer = static_cast<int64_t>(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = FormatArgument::Kind::Real;
        a.real = static_cast<double>(value);
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        a.kind = FormatArgument::Kind::CString;
        a.isNull = value == nullptr;
        if (value) a.text = value;
    } else if constexpr (std::is_array_v<U> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
        a.kind = FormatArgument::Kind::CString;
        a.text = std::string_view(value);
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        a.kind = FormatArgument::Kind::String;
        a.text = value;
    } else if constexpr (std::is_same_v<U, std::optional<std::string>>) {
        a.kind = FormatArgument::Kind::String;
        a.isNull = !value.has_value();
        if (value) a.text = *value;
    } else if constexpr (std::is_pointer_v<U> &&
                         std::is_base_of_v<NSObject, std::remove_cv_t<std::remove_pointer_t<U>>>) {
        a.kind = FormatArgument::Kind::Object;
        a.object = value;
        a.isNull = value == nullptr;
    } else if constexpr (IsRef<U>::value) {
        a.kind = FormatArgument::Kind::Object;
        a.object = value.get();
        a.isNull = value.get() == nullptr;
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        a.kind = FormatArgument::Kind::Object;
        a.isNull = true;
    } else {
        static_assert(kAlwaysFalse<U>, "stringWithFormat: no conversion takes this argument type");
    }
    return a;
}

// Formats after checking every conversion against `args`; throws std::invalid_argument on a
// mismatch (see NSString).
std::string formatChecked(std::string_view format, std::span<const FormatArgument> args);

} // namespace foundation::detail

struct NSString {
    template <class... A>
    static std::string stringWithFormat(std::string_view format, const A&... args) {
        const std::array<foundation::detail::FormatArgument, sizeof...(A)> list{
            foundation::detail::formatArgument(args)...};
        return foundation::detail::formatChecked(format, list);
    }
};
