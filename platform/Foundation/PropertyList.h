// PropertyList: one value type for everything a property list holds: boolean, integer (any
// int64 and any uint64), real (double, or single precision as read), string, data (bytes), date
// (the format's double), array, dictionary (ordered by key) and UID (what keyed archives refer
// to objects by).
//
// Copies are cheap: scalars and strings are held by value; data, arrays and dictionaries share
// immutable storage, and a builder call copies it first only when another value still shares it.
// A value is not synchronised: read one value from many threads at once, but change it from one.
//
//     PropertyList pages = PropertyList::array().append("Wallpaper0").append("Wallpaper1");
//     PropertyList prefs = PropertyList::dictionary().set("totalPages", 2).set("imageArray",
//     pages); if (const PropertyList* n = prefs.valueForKey("totalPages")) n->integerValue(); // 2
//
// Binary property lists are read and written by our own codec, which keeps every value bit for
// bit: a value read and written back unchanged is written as the same object bytes (for files
// written the way the device's system writes them). XML ones (UTF-8, UTF-16 or UTF-32) are read
// by our own reader on expat, which keeps every value the text holds.
//
// Strings are UTF-8. A string object that is not valid text is kept as it was read, so that
// writing it back gives the same bytes: a one-byte string with bytes above 0x7f holds those
// bytes as they are, and a UTF-16 string with an unpaired surrogate holds that surrogate encoded
// as a three-byte sequence (WTF-8). description() shows both with escapes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class PropertyList {
public:
    enum class Type : uint8_t {
        Boolean,
        Integer,
        Real,
        String,
        Data,
        Date,
        Array,
        Dictionary,
        Uid
    };

    using Bytes = std::vector<uint8_t>;
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;

    // A moment as the binary format keeps it: seconds since 2001-01-01 00:00:00 UTC, any double.
    // Equal when the bits are equal, so a date read is never "changed" into an equal one.
    struct Date {
        static constexpr int64_t kReferenceUnixSeconds = 978307200;
        double sinceReferenceDate = 0;

        static Date fromUnixSeconds(double seconds) {
            return Date{seconds - static_cast<double>(kReferenceUnixSeconds)};
        }
        friend bool operator==(Date a, Date b) {
            return std::bit_cast<uint64_t>(a.sinceReferenceDate) ==
                   std::bit_cast<uint64_t>(b.sinceReferenceDate);
        }
    };

    // A keyed archive's reference to one of its objects.
    struct Uid {
        uint64_t value = 0;
        friend bool operator==(Uid, Uid) = default;
    };

    // Deeper nesting is refused by fromBytes() and toBinary().
    static constexpr size_t kMaxDepth = 128;
    // readFromFile() refuses larger files.
    static constexpr size_t kMaxFileSize = 16 * 1024 * 1024;
    // fromBytes() refuses a list that holds more values than this, or more bytes of strings and
    // data, counting a shared object once for every reference to it (what a walk of the value
    // meets).
    static constexpr size_t kMaxValues = size_t{1} << 20;
    static constexpr size_t kMaxContentBytes = size_t{64} << 20;

    // The boolean false.
    PropertyList();
    PropertyList(bool value);
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) PropertyList(T value)
        : _value(Integer::of(value)) {}
    PropertyList(double value);
    PropertyList(const char* value);
    PropertyList(std::string value);
    PropertyList(std::string_view value);
    PropertyList(Bytes value);
    PropertyList(Date value);
    PropertyList(Uid value);
    PropertyList(Array value);
    PropertyList(Dictionary value);
    // No pointer but a C string is a value (an object pointer would otherwise become a boolean).
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) PropertyList(T*)
    = delete;
    PropertyList(std::nullptr_t) = delete;

    static PropertyList boolean(bool value) { return PropertyList(value); }
    static PropertyList integer(int64_t value) { return PropertyList(value); }
    static PropertyList unsignedInteger(uint64_t value) { return PropertyList(value); }
    static PropertyList real(double value) { return PropertyList(value); }
    // A real that the binary format stores in four bytes (as the device writes a float).
    static PropertyList singleReal(float value);
    static PropertyList string(std::string value) { return PropertyList(std::move(value)); }
    // A string read from a one-byte string object: `bytes` as they are, written back as a
    // one-byte object whatever they hold.
    static PropertyList oneByteString(std::string bytes);
    static PropertyList data(std::span<const uint8_t> bytes);
    static PropertyList date(Date value) { return PropertyList(value); }
    static PropertyList uid(uint64_t value) { return PropertyList(Uid{value}); }
    // An empty array or dictionary, to fill with append() or set().
    static PropertyList array();
    static PropertyList dictionary();

    // Builders. append() needs an array, set() and remove() a dictionary; called on another type
    // they throw std::logic_error (a programming error). set() replaces an existing key.
    PropertyList& append(PropertyList value) &;
    PropertyList&& append(PropertyList value) &&;
    PropertyList& set(std::string key, PropertyList value) &;
    PropertyList&& set(std::string key, PropertyList value) &&;
    // False when the key was not there.
    bool remove(std::string_view key);

    Type type() const { return static_cast<Type>(_value.index()); }

    // Typed access: the value when it has that type, else nullopt / nullptr. An integer is never
    // a real or a boolean here, nor the other way round. Pointers live as long as this value is
    // neither changed nor destroyed.
    std::optional<bool> boolValue() const;
    // nullopt also for an integer above INT64_MAX, which only unsignedIntegerValue() gives.
    std::optional<int64_t> integerValue() const;
    // nullopt also for a negative integer.
    std::optional<uint64_t> unsignedIntegerValue() const;
    std::optional<double> realValue() const;
    // True for a real that is written in four bytes.
    bool isSingleReal() const;
    const std::string* stringValue() const;
    // True for a string whose bytes read as UTF-8 but that is written as a one-byte object
    // (as it was read). Bytes that are not UTF-8 are written as a one-byte object anyway.
    bool isOneByteString() const;
    const Bytes* dataValue() const;
    std::optional<Date> dateValue() const;
    std::optional<Uid> uidValue() const;
    const Array* arrayValue() const;
    const Dictionary* dictionaryValue() const;

    // The value under `key` of a dictionary; nullptr when absent or when this is no dictionary.
    const PropertyList* valueForKey(std::string_view key) const;
    // Entries of an array or dictionary; 0 for any other type.
    size_t count() const;

    // Same type and same contents, recursively. Reals compare with == (the width they are
    // written in aside), dates by their bits.
    friend bool operator==(const PropertyList& a, const PropertyList& b);

    // Reads a binary or XML property list. nullopt for empty, damaged or truncated input, for
    // nesting deeper than kMaxDepth, for more than kMaxValues values or kMaxContentBytes bytes,
    // for input above 4 GiB, and for what no value here can hold: a set, a null, an integer
    // beyond 64 bits, a dictionary key that is not a string; in XML also an unknown element, text
    // between elements, a value that does not parse as its type, and any entity but the five
    // predefined ones and character references.
    static std::optional<PropertyList> fromBytes(std::span<const uint8_t> bytes);
    // The file at a device path (through DeviceRoot), read as fromBytes() does; nullopt when the
    // path is refused, the file is missing, unreadable, above kMaxFileSize or damaged.
    static std::optional<PropertyList> readFromFile(std::string_view devicePath);
    // readFromFile() inside the root `rootFd` (DeviceRoot::openRootAt) instead of DEVICE_ROOT.
    static std::optional<PropertyList> readFromFileAt(int rootFd, std::string_view devicePath);

    // The binary property list, laid out as the device's system lays it out; nullopt only for
    // nesting deeper than kMaxDepth.
    std::optional<Bytes> toBinary() const;

    // The old-style text form, as the device's `defaults read` prints it:
    //     {
    //         imageArray =     (
    //             Wallpaper0,
    //             "Page one"
    //         );
    //         toggleLumiora = 1;
    //     }
    // A container starts with its own indentation (four spaces a level), so after `=` and as
    // an array's item it opens one level further in. Booleans print as 1 and 0; a key, string,
    // number or date is quoted unless it is non-empty and made only of ASCII letters and digits
    // (so negative and non-integral numbers are quoted), with \" \\ \n \t and \Uxxxx (UTF-16,
    // lowercase hex) for everything else outside printable ASCII. Reals print as %.16g (four-byte
    // ones as %.7g), so "inf", "-inf" and "nan"; dates as "2024-05-01 10:00:00 +0000" (to the
    // second, rounded down), in the Julian calendar before 1582-10-15 as the device's calendar
    // is; data as {length = 3, bytes = 0x0a0b0c}, above 24 bytes only the first 16 and the last 8:
    // {length = 100, bytes = 0x00010203 04050607 08090a0b 0c0d0e0f ... 5c5d5e5f 60616263 };
    // UIDs as "<CFKeyedArchiverUID>{value = 1}".
    std::string description() const;

private:
    // An integer as the binary format holds it: int64, or uint64 above INT64_MAX.
    struct Integer {
        uint64_t bits = 0;
        bool isUnsigned = false; // only for values above INT64_MAX
        template <class T>
        static Integer of(T value) {
            if constexpr (std::is_unsigned_v<T>)
                return {static_cast<uint64_t>(value),
                        static_cast<uint64_t>(value) > uint64_t{INT64_MAX}};
            else
                return {static_cast<uint64_t>(static_cast<int64_t>(value)), false};
        }
        friend bool operator==(Integer, Integer) = default;
    };
    struct Real {
        double value = 0;
        bool single = false;
        friend bool operator==(Real a, Real b) { return a.value == b.value; }
    };
    struct Text {
        std::string bytes;
        bool oneByte = false;
        friend bool operator==(const Text&, const Text&) = default;
    };
    using Storage = std::variant<bool, Integer, Real, Text, std::shared_ptr<Bytes>, Date,
                                 std::shared_ptr<Array>, std::shared_ptr<Dictionary>, Uid>;
    Array& mutableArray(const char* operation);
    Dictionary& mutableDictionary(const char* operation);

    Storage _value;
};
