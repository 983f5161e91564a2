/*
 * Boxes booleans and integers through one private maker, which keeps the value twice: as an
 * integer for the number methods and as raw bytes for the NSValue ones.
 */
#include <Foundation/NSNumber.h>

#include <objc/encoding.h>

#include <cstring>

OBJC_IMPLEMENT(NSNumber)

Ref<NSNumber> NSNumber::make(int64_t value, const char* type) {
    Ref<NSNumber> number = NSNumber::alloc()->init();
    number->_integer = value;
    number->_type = type;
    // The value's own bytes, so that getValue and isEqualToValue work as for any NSValue.
    if (std::strcmp(type, objc::encode<bool>::value) == 0) {
        const bool b = value != 0;
        number->_bytes.assign(reinterpret_cast<const uint8_t*>(&b),
                              reinterpret_cast<const uint8_t*>(&b) + sizeof b);
    } else {
        number->_bytes.assign(reinterpret_cast<const uint8_t*>(&value),
                              reinterpret_cast<const uint8_t*>(&value) + sizeof value);
    }
    return number;
}

Ref<NSNumber> NSNumber::numberWithBool(bool value) {
    return make(value ? 1 : 0, objc::encode<bool>::value);
}

Ref<NSNumber> NSNumber::numberWithInteger(int64_t value) {
    return make(value, objc::encode<int64_t>::value);
}

std::string NSNumber::description() const {
    // A boolean prints as 1 or 0, the same as an integer.
    return std::to_string(_integer);
}
