/*
 * Pins how NSValue, NSIndexPath, NSError and NSNumber box, compare and describe values.
 * expectRoundTrip boxes a value's bytes under a type encoding, then checks the encoding, the size
 * and the bytes that come back. The other checks build objects through factory methods and look at
 * accessors, equality, ordering and text. No test relies on state left by another.
 */
#include <Foundation/NSError.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSValue.h>

#include <gtest/gtest.h>

#include <cstring>
#include <objc/encoding.h>

namespace {

// Only the layout has to agree with an encoding: two doubles match the "dd" in "{CGPoint=dd}",
// whatever the struct is called.
struct TestPoint {
    double x, y;
};
struct TestRect {
    TestPoint origin;
    TestPoint size;
};
// The member order forces padding. With 4-byte int32_t and 8-byte aligned doubles the offsets are
// 0, 4, 8, 16 and 24 and the size is 32, though the members add up to 15 bytes, so a size computed
// without alignment fails.
struct Mixed {
    char c;
    int32_t i;
    char d;
    double r;
    bool b;
};

// T must be trivially copyable, since the value travels as raw bytes. A failed ASSERT_TRUE leaves
// only this helper, and the calling test goes on to its next value.
template <class T>
void expectRoundTrip(const T& value, const char* type) {
    // The calls share these lines, so the trace tells which encoding failed.
    SCOPED_TRACE(type);
    Ref<NSValue> v = NSValue::valueWithBytes_objCType(&value, type);
    ASSERT_TRUE(v);
    EXPECT_STREQ(v->objCType(), type);
    EXPECT_EQ(v->size(), sizeof(T));
    T out{};
    v->getValue(&out);
    EXPECT_EQ(std::memcmp(&out, &value, sizeof(T)), 0);
}

TEST(NSValue, HoldsScalarsAndStructsByTheirEncoding) {
    expectRoundTrip(true, objc::encode<bool>::value);
    expectRoundTrip(char{'x'}, objc::encode<char>::value);
    expectRoundTrip(int16_t{-3}, objc::encode<short>::value);
    expectRoundTrip(int32_t{-123456}, objc::encode<int>::value);
    // 4000000000 is above the int32_t maximum of 2147483647, so it needs all 32 bits unsigned.
    expectRoundTrip(uint32_t{4000000000u}, objc::encode<unsigned>::value);
    expectRoundTrip(int64_t{-1234567890123}, objc::encode<long>::value);
    expectRoundTrip(uint64_t{1} << 63, objc::encode<unsigned long long>::value);
    expectRoundTrip(1.5f, objc::encode<float>::value);
    expectRoundTrip(2.25, objc::encode<double>::value);
    // What is boxed is the pointer, so the comparison covers the address and not the characters.
    expectRoundTrip(static_cast<const char*>("abc"), objc::encode<const char*>::value);
    expectRoundTrip(sel_registerName("setCustomPageAdded:"), objc::encode<SEL>::value);
    expectRoundTrip(TestPoint{1, 2}, "{CGPoint=dd}");
    expectRoundTrip(TestRect{{1, 2}, {3, 4}}, "{CGRect={CGPoint=dd}{CGSize=dd}}");
    expectRoundTrip(Mixed{'a', 7, 'b', 0.5, true}, "{Mixed=cicdB}");
    // A null pointer is a valid value to box; the source address handed over is that of the
    // variable holding it.
    expectRoundTrip(static_cast<void*>(nullptr), "^v");
    expectRoundTrip(static_cast<TestRect*>(nullptr), "^{CGRect={CGPoint=dd}{CGSize=dd}}");

    // The flag the tweak keeps per controller: one BOOL under "B".
    const bool flag = true;
    Ref<NSValue> v = NSValue::valueWithBytes_objCType(&flag, "B");
    bool back = false;
    v->getValue(&back);
    EXPECT_TRUE(back);
    EXPECT_TRUE(v->isEqualToValue(NSValue::valueWithBytes_objCType(&flag, "B")));
    const bool other = false;
    EXPECT_FALSE(v->isEqualToValue(NSValue::valueWithBytes_objCType(&other, "B")));
    // The byte is the same, but the encodings "B" and "c" differ, and that alone makes the values
    // unequal.
    EXPECT_FALSE(v->isEqualToValue(NSValue::valueWithBytes_objCType(&flag, "c")));

    // getValue_size copies no more than asked.
    const int64_t wide = 0x1122334455667788;
    Ref<NSValue> w = NSValue::valueWithBytes_objCType(&wide, "q");
    // The 0xee bytes are markers: a copy longer than the four bytes asked for would overwrite
    // them.
    uint8_t buffer[8] = {0, 0, 0, 0, 0xee, 0xee, 0xee, 0xee};
    w->getValue_size(buffer, 4);
    EXPECT_EQ(std::memcmp(buffer, &wide, 4), 0);
    EXPECT_EQ(buffer[4], 0xee);
    EXPECT_EQ(buffer[7], 0xee);
}

TEST(NSValue, RefusesWhatItCannotSize) {
    // Real storage is passed, so a refusal can only come from the type string.
    const uint64_t storage[8] = {};
    for (const char* type : {"@", "@?", "v", "", "[4i]", "(U=id)", "b3", "{Opaque}", "{Bad=d",
                             "{Empty=}", "ii", "Z", "^"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(NSValue::valueWithBytes_objCType(storage, type), nullptr);
        // Zero is how sizeOfEncoding reports a type it cannot size, so it never stands for a valid
        // empty value.
        EXPECT_EQ(NSValue::sizeOfEncoding(type), 0u);
    }
    EXPECT_EQ(NSValue::valueWithBytes_objCType(storage, nullptr), nullptr);
    EXPECT_EQ(NSValue::valueWithBytes_objCType(nullptr, "i"), nullptr);
}

TEST(NSIndexPath, RowAndItemAreOneIndex) {
    Ref<NSIndexPath> row = NSIndexPath::indexPathForRow_inSection(4, 1);
    Ref<NSIndexPath> item = NSIndexPath::indexPathForItem_inSection(4, 1);
    EXPECT_EQ(row->row(), 4);
    EXPECT_EQ(row->item(), 4);
    EXPECT_EQ(row->section(), 1);
    EXPECT_EQ(item->row(), 4);
    EXPECT_EQ(row->length(), 2);
    EXPECT_TRUE(row->isEqual(item));
    EXPECT_TRUE(item->isEqual(row));
    EXPECT_FALSE(row->isEqual(NSIndexPath::indexPathForRow_inSection(4, 0)));
    EXPECT_FALSE(row->isEqual(NSIndexPath::indexPathForRow_inSection(3, 1)));
    EXPECT_FALSE(row->isEqual(nullptr));
    // An object of another class must compare unequal rather than be read as an index path.
    Ref<NSError> notAPath = NSError::errorWithDomain_code_userInfo("d", 1, nullptr);
    EXPECT_FALSE(row->isEqual(notAPath));

    // The section is compared before the row: row 4 of section 1 comes before row 0 of section 2.
    // Rows decide only within one section.
    EXPECT_EQ(row->compare(NSIndexPath::indexPathForRow_inSection(0, 2)), -1);
    EXPECT_EQ(row->compare(NSIndexPath::indexPathForRow_inSection(5, 1)), -1);
    EXPECT_EQ(row->compare(NSIndexPath::indexPathForRow_inSection(3, 1)), 1);
    EXPECT_EQ(row->compare(item), 0);
    // The path prints the section first, then the row. A substring search leaves the text around
    // it free.
    EXPECT_NE(row->description().find("{length = 2, path = 1 - 4}"), std::string::npos);
}

TEST(NSError, CarriesDomainCodeAndDescription) {
    Ref<NSError> plain = NSError::errorWithDomain_code_userInfo(NSCocoaErrorDomain, 4, nullptr);
    EXPECT_EQ(plain->domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(plain->code(), NSFileNoSuchFileError);
    EXPECT_EQ(plain->localizedDescription(),
              "The operation couldn’t be completed. (NSCocoaErrorDomain error 4.)");
    // An NSError serves as userInfo here; the check is that the same object comes back.
    Ref<NSError> info = NSError::errorWithDomain_code_userInfo("d", 1, plain);
    EXPECT_EQ(info->userInfo(), plain.get());
    Ref<NSError> told =
        NSError::errorWithDomain_code_localizedDescription(NSPOSIXErrorDomain, 2, "No such file");
    EXPECT_EQ(told->localizedDescription(), "No such file");
    EXPECT_EQ(told->description(), "Error Domain=NSPOSIXErrorDomain Code=2 \"No such file\"");
}

TEST(NSNumberTest, BoxesBoolsAndIntegersEqualByValue) {
    Ref<NSNumber> yes = NSNumber::numberWithBool(true);
    Ref<NSNumber> one = NSNumber::numberWithInteger(1);
    EXPECT_TRUE(yes->boolValue());
    EXPECT_EQ(yes->integerValue(), 1);
    // Number equality goes by value, so a boxed true equals a boxed 1.
    EXPECT_TRUE(yes->isEqualToNumber(one));
    EXPECT_FALSE(yes->isEqualToNumber(NSNumber::numberWithInteger(2)));
    EXPECT_TRUE(NSNumber::numberWithInteger(2)->boolValue()) << "non-zero is YES";
    EXPECT_FALSE(NSNumber::numberWithBool(false)->boolValue());

    // Still an NSValue of the scalar's own encoding.
    EXPECT_STREQ(yes->objCType(), "B");
    bool b = false;
    yes->getValue(&b);
    EXPECT_TRUE(b);
    // The lowest int64_t, -2^63, tests the end of the range; a narrower store would lose it.
    const int64_t big = INT64_MIN;
    Ref<NSNumber> min = NSNumber::numberWithInteger(big);
    int64_t back = 0;
    min->getValue(&back);
    EXPECT_EQ(back, big);
    EXPECT_TRUE(min->isKindOfClass(NSValue::objcClass()));
}

} // namespace
