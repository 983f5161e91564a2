/*
 * Works out the byte size of a value from its type encoding, and uses that size to copy the value
 * into an object and back out. A recursive parser consumes the encoding from the front through a
 * shared string_view, so each call leaves the next type at the front for its caller. Creation goes
 * through this sizing first, and an encoding that yields 0 produces no object.
 */
#include <Foundation/NSValue.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

OBJC_IMPLEMENT(NSValue)

namespace {

struct Layout {
    size_t size;
    size_t align;
};

// Bounds the recursion: each struct level and each '^' adds one to the depth, and a type deeper
// than this fails to parse.
constexpr size_t kMaxStructDepth = 16;

// Lays out the one type at the front of `type` and moves past it; nullopt when it cannot.
std::optional<Layout> layoutOf(std::string_view& type, size_t depth);

// Moves past one type without laying it out (what a pointer points to).
bool skipType(std::string_view& type, size_t depth) {
    if (type.empty() || depth > kMaxStructDepth) return false;
    const char c = type.front();
    if (c == '^') {
        type.remove_prefix(1);
        return skipType(type, depth + 1);
    }
    if (c == '{' || c == '(' || c == '[') {
        const char close = c == '{' ? '}' : c == '(' ? ')' : ']';
        // Only brackets of the opening kind are counted, so in "{A={B=i}}d" the level goes 1, 2,
        // 1, 0 and "d" is left.
        int level = 0;
        for (size_t i = 0; i < type.size(); ++i) {
            if (type[i] == c) ++level;
            if (type[i] == close && --level == 0) {
                type.remove_prefix(i + 1);
                return true;
            }
        }
        return false;
    }
    type.remove_prefix(1);
    return true;
}

std::optional<Layout> layoutOf(std::string_view& type, size_t depth) {
    if (type.empty() || depth > kMaxStructDepth) return std::nullopt;
    const char c = type.front();
    auto scalar = [&](size_t size) -> std::optional<Layout> {
        type.remove_prefix(1);
        return Layout{size, size};
    };
    switch (c) {
    case 'c':
    case 'C':
    case 'B':
        return scalar(1);
    case 's':
    case 'S':
        return scalar(2);
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    // 'l' and 'L' are 32-bit in type encodings, whatever the size of C's long; 64-bit integers use
    // 'q' and 'Q'.
    case 'f':
        return scalar(4);
    case 'q':
    case 'Q':
    case 'd':
        return scalar(8);
    case '*':
    case ':':
    case '#':
        return scalar(sizeof(void*));
    case '^':
        type.remove_prefix(1);
        // The pointee is only skipped, so "^{Name}" and "^v" have a size although their targets do
        // not.
        if (!skipType(type, depth + 1)) return std::nullopt;
        return Layout{sizeof(void*), alignof(void*)};
    case '{': {
        const size_t eq = type.find('=');
        const size_t close = type.find('}');
        // "{Name}" names a struct without saying what is in it.
        if (eq == std::string_view::npos || (close != std::string_view::npos && close < eq))
            return std::nullopt;
        type.remove_prefix(eq + 1);
        Layout whole{0, 1};
        while (!type.empty() && type.front() != '}') {
            std::optional<Layout> member = layoutOf(type, depth + 1);
            if (!member) return std::nullopt;
            // Rounds the offset up to the member's alignment: in "{A=cd}" the double moves from 1
            // to 8, giving size 16.
            whole.size = (whole.size + member->align - 1) / member->align * member->align;
            whole.size += member->size;
            whole.align = std::max(whole.align, member->align);
        }
        // Rejects a missing '}' and a struct without members; 0 is reserved for failure.
        if (type.empty() || whole.size == 0) return std::nullopt;
        type.remove_prefix(1);
        // Tail padding: "{A=dc}" ends at 9 and becomes 16.
        whole.size = (whole.size + whole.align - 1) / whole.align * whole.align;
        return whole;
    }
    default:
        // Objects and blocks ("@", "@?") stand for C++ types of other sizes here; arrays, unions
        // and bit fields are not laid out.
        return std::nullopt;
    }
}

} // namespace

size_t NSValue::sizeOfEncoding(const char* type) {
    if (!type) return 0;
    std::string_view rest(type);
    std::optional<Layout> layout = layoutOf(rest, 0);
    // Exactly one type must use up the string, so "ii" gives 0.
    if (!layout || !rest.empty()) return 0;
    return layout->size;
}

Ref<NSValue> NSValue::valueWithBytes_objCType(const void* bytes, const char* type) {
    if (!bytes) return nullptr;
    const size_t size = sizeOfEncoding(type);
    if (size == 0) return nullptr;
    Ref<NSValue> value = NSValue::alloc()->init();
    // A null type was already turned away as size 0, so this assignment never sees one.
    value->_type = type;
    const auto* p = static_cast<const uint8_t*>(bytes);
    value->_bytes.assign(p, p + size);
    return value;
}

void NSValue::getValue(void* out) const {
    if (out) std::memcpy(out, _bytes.data(), _bytes.size());
}

void NSValue::getValue_size(void* out, size_t size) const {
    if (out) std::memcpy(out, _bytes.data(), std::min(size, _bytes.size()));
}

bool NSValue::isEqualToValue(const NSValue* other) const {
    // Compares raw bytes, struct padding included; doubles 0.0 and -0.0 therefore differ.
    return other && other->_type == _type && other->_bytes == _bytes;
}
