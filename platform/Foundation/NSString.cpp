/*
 * A printf-style formatter that checks each argument's kind and size before its value reaches
 * snprintf. formatChecked walks the format once, copies plain text, and passes each conversion
 * through parseConversion, isSupported and appendArgument in that order. Text then goes through
 * pad, and numbers go through appendNumber with a rebuilt pattern. A malformed format, an
 * unsuitable type or a wrong argument count throws by way of fail, so no partial string is
 * returned.
 */
#include <Foundation/NSString.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace foundation::detail {

namespace {

using Kind = FormatArgument::Kind;

// Words an argument's type for error messages; a signed integer of size 4 becomes "32-bit signed
// integer".
std::string describe(const FormatArgument& a) {
    switch (a.kind) {
    case Kind::Integer:
        return std::to_string(a.size * 8) + "-bit " + (a.isSigned ? "signed" : "unsigned") +
               " integer";
    case Kind::Real:
        return "floating-point number";
    case Kind::CString:
        return "C string";
    case Kind::String:
        return "std::string";
    case Kind::Object:
        return "object";
    }
    return "value";
}

[[noreturn]] void fail(std::string_view format, const std::string& what) {
    throw std::invalid_argument("stringWithFormat(\"" + std::string(format) + "\"): " + what);
}

// One parsed conversion: "%-08.3ld" is flags "-0", width "8", precision "3", length "l", 'd'.
struct Conversion {
    std::string flags;
    std::string width;
    std::string precision; // with its leading '.', or empty
    std::string length;
    char conversion = 0;
};

// Applies width and precision to text by hand, counting bytes. For "%5.3s" and "abcdef", the limit
// 3 cuts the text to "abc" and the width 5 adds two spaces in front; with the '-' flag they go
// behind.
void pad(std::string& out, std::string_view text, const Conversion& c) {
    size_t width = c.width.empty() ? 0 : std::stoul(c.width);
    if (!c.precision.empty() && c.precision.size() > 1) {
        size_t limit = std::stoul(c.precision.substr(1));
        if (text.size() > limit) text = text.substr(0, limit);
    }
    // Text already as wide as the field gets no fill; the test also keeps the unsigned subtraction
    // from wrapping.
    const size_t fill = width > text.size() ? width - text.size() : 0;
    const bool left = c.flags.find('-') != std::string::npos;
    if (!left) out.append(fill, ' ');
    out += text;
    if (left) out.append(fill, ' ');
}

// Rebuilds the conversion with a length chosen by the caller, so `length` and the type T must
// agree: "ll" goes with long long, an empty one with int, unsigned or double.
template <class T>
void appendNumber(std::string& out, const Conversion& c, const char* length, T value) {
    std::string pattern = "%" + c.flags + c.width + c.precision + length + c.conversion;
    char small[128];
    int n = std::snprintf(small, sizeof small, pattern.c_str(), value);
    if (n < 0) return;
    // snprintf returns the length the full text needs, without the NUL. Up to 127 characters fit
    // the stack buffer; anything longer is formatted again into a string of the exact size.
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    // The extra byte holds the NUL that snprintf writes, and the resize below drops it.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), pattern.c_str(), value);
    big.resize(static_cast<size_t>(n));
    out += big;
}

bool isSupported(const Conversion& c) {
    // strchr also matches the terminating NUL of its search string, so a NUL conversion would
    // otherwise pass as an integer.
    if (c.conversion == '\0') return false;
    const bool integer = std::strchr("diuxXo", c.conversion) != nullptr;
    const bool real = std::strchr("fFeEgG", c.conversion) != nullptr;
    // '@', 's' and 'c' are accepted only without a length, so "%ls" and "%lc" are refused, as is
    // "%hd".
    if (c.length.empty()) return integer || real || std::strchr("@sc", c.conversion) != nullptr;
    if (c.length == "l") return integer || real;
    if (c.length == "ll" || c.length == "z") return integer;
    return false;
}

} // namespace

// Reads the conversion that starts at format[i] (just past its '%') up to and including its
// conversion character; i ends past it.
Conversion parseConversion(std::string_view format, size_t& i) {
    Conversion c;
    // The NUL test is needed because strchr would find the terminator of the flag list and take a
    // NUL byte for a flag.
    while (i < format.size() && format[i] != '\0' && std::strchr("-+ #0", format[i]))
        c.flags += format[i++];
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        c.width += format[i++];
    if (i < format.size() && format[i] == '.') {
        c.precision += format[i++];
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            c.precision += format[i++];
    }
    while (i < format.size() &&
           (format[i] == 'l' || format[i] == 'z' || format[i] == 'h' || format[i] == 'q' ||
            format[i] == 'j' || format[i] == 't' || format[i] == 'L'))
        c.length += format[i++];
    if (i >= format.size()) fail(format, "the format ends inside a conversion");
    // Whatever character follows is taken as the conversion and judged later by isSupported. In
    // "%*d" that is '*', so a width taken from the arguments is refused.
    c.conversion = format[i++];
    return c;
}

// Appends argument `a` as conversion `c` (spelled `spelled`, the `position`th argument), or
// fails when its C++ type does not fit the conversion.
void appendArgument(std::string& out, std::string_view format, const Conversion& c,
                    const std::string& spelled, const FormatArgument& a,
                    const std::string& position) {
    // fail throws, so the code after a mismatch call never runs with an argument of the wrong
    // kind.
    auto mismatch = [&](const char* wanted) {
        fail(format, position + " is a " + describe(a) + ", but " + spelled + " needs " + wanted);
    };
    switch (c.conversion) {
    case '@':
        if (a.kind == Kind::String)
            pad(out, a.isNull ? std::string_view("(null)") : a.text, c);
        else if (a.kind == Kind::Object)
            pad(out, a.isNull ? std::string("(null)") : a.object->description(), c);
        else
            mismatch("a std::string or an object");
        return;
    case 's':
        // A std::string is refused for %s just as a C string is refused for %@; the two are not
        // interchangeable.
        if (a.kind != Kind::CString) mismatch("a C string");
        pad(out, a.isNull ? std::string_view("(null)") : a.text, c);
        return;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        if (a.kind != Kind::Real) mismatch("a float or double");
        // The length is dropped because "%lf" and "%f" both take a double in printf.
        appendNumber(out, c, "", a.real);
        return;
    default:
        break;
    }
    // Integers: no length means at most 32 bits, l/ll/z mean 64.
    const bool wide = !c.length.empty();
    // The sizes are checked in both directions: "%d" refuses an 8-byte integer instead of cutting
    // it, and "%ld" refuses a 4-byte one instead of widening it.
    if (a.kind != Kind::Integer || (wide ? a.size != 8 : a.size > 4))
        mismatch(wide ? "a 64-bit integer" : "an integer of at most 32 bits");
    // The conversion, not the argument, decides the signedness: a 32-bit -1 prints as -1 with "%d"
    // and as 4294967295 with "%u". The 64-bit forms are all respelled with "ll" to match the long
    // long casts.
    const bool signedConversion = c.conversion == 'd' || c.conversion == 'i';
    if (c.conversion == 'c')
        appendNumber(out, c, "", static_cast<int>(static_cast<unsigned char>(a.integer)));
    else if (wide && signedConversion)
        appendNumber(out, c, "ll", static_cast<long long>(a.integer));
    else if (wide)
        appendNumber(out, c, "ll", static_cast<unsigned long long>(a.integer));
    else if (signedConversion)
        appendNumber(out, c, "", static_cast<int>(static_cast<int32_t>(a.integer)));
    else
        appendNumber(out, c, "", static_cast<unsigned>(static_cast<uint32_t>(a.integer)));
}

std::string formatChecked(std::string_view format, std::span<const FormatArgument> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        if (ch != '%') {
            out += ch;
            ++i;
            continue;
        }
        // Remembers where the '%' stands, so that error messages can quote the conversion as
        // written.
        const size_t start = i++;
        // "%%" is handled before parsing and uses up no argument.
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const Conversion c = parseConversion(format, i);
        const std::string spelled(format.substr(start, i - start));
        if (!isSupported(c)) fail(format, "'" + spelled + "' is not a supported conversion");
        if (next >= args.size())
            fail(format,
                 spelled + " has no argument (only " + std::to_string(args.size()) + " given)");
        const FormatArgument& a = args[next++];
        // `next` has already been advanced, so the position in messages counts from 1.
        appendArgument(out, format, c, spelled, a, "argument " + std::to_string(next));
    }
    // Surplus arguments are an error too: two arguments for "%d" fail here after one conversion.
    if (next < args.size())
        fail(format, std::to_string(args.size()) + " arguments given for " + std::to_string(next) +
                         " conversions");
    return out;
}

} // namespace foundation::detail
