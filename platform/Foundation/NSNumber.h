// NSNumber: a boxed BOOL or integer, as an NSValue of encoding "B" or "q". Numbers are equal by
// value, whichever way they were made (YES equals 1). Immutable; any thread.
#pragma once

#include <Foundation/NSValue.h>

#include <cstdint>

class NSNumber : public NSValue {
    OBJC_CLASS(NSNumber, NSValue)

    static Ref<NSNumber> numberWithBool(bool value);
    static Ref<NSNumber> numberWithInteger(int64_t value);

    // Non-zero is YES.
    bool boolValue() const { return _integer != 0; }
    int64_t integerValue() const { return _integer; }
    bool isEqualToNumber(const NSNumber* other) const {
        return other && other->_integer == _integer;
    }

    std::string description() const override;

private:
    static Ref<NSNumber> make(int64_t value, const char* type);

    int64_t _integer = 0;
};
