// NSValue: a copy of one scalar or struct value together with its type encoding ("B", "i", "q",
// "d", "{CGSize=dd}", as objc/encoding.h gives them). Immutable; any thread.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class NSValue : public NSObject {
    OBJC_CLASS(NSValue, NSObject)

    // Copies the value at `bytes`, whose layout `type` describes: the scalars c C s S i I l L q Q
    // f d B, the pointers * : # ^..., and structs of these ("{CGRect={CGPoint=dd}{CGSize=dd}}")
    // with the platform's alignment. nil for an encoding it cannot size (objects "@", blocks "@?",
    // arrays, unions, bit fields, a malformed string) and for nullptr arguments. Pointers are
    // copied as addresses; nothing is retained.
    static Ref<NSValue> valueWithBytes_objCType(const void* bytes, const char* type);

    // Copies the value into `out`, which must have room for it (size()).
    void getValue(void* out) const;
    // Copies at most `size` bytes.
    void getValue_size(void* out, size_t size) const;
    // The encoding given at creation; lives as long as this object.
    const char* objCType() const { return _type.c_str(); }
    size_t size() const { return _bytes.size(); }
    bool isEqualToValue(const NSValue* other) const;

    // The size an encoding describes, or 0 when it cannot be sized.
    static size_t sizeOfEncoding(const char* type);

protected:
    std::string _type;
    std::vector<uint8_t> _bytes;
};
