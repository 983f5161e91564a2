// PropertyList: one value type for everything a property list holds: boolean, integer (int64),
// real, string (UTF-8), data (bytes), date, array and dictionary (ordered by key).
//
// Copies are cheap: scalars and strings are held by value; data, arrays and dictionaries share
// immutable storage, and a builder call copies it first only when another value still shares it.
// A value is not synchronised: read one value from many threads at once, but change it from one.
//
//     PropertyList pages = PropertyList::array().append("Wallpaper0").append("Wallpaper1");
//     PropertyList prefs = PropertyList::dictionary().set("totalPages", 2).set("imageArray",
//     pages); if (const PropertyList* n = prefs.valueForKey("totalPages")) n->integerValue(); // 2
//
// Encoding goes through libplist: binary property lists are read and written, XML ones read.
#pragma once

#include <chrono>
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
    enum class Type : uint8_t { Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

    using Bytes = std::vector<uint8_t>;
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;
    // A moment in UTC, to the microsecond (what the binary format keeps).
    using Date = std::chrono::sys_time<std::chrono::microseconds>;

    // Deeper nesting is refused by fromBytes() and toBinary().
    static constexpr size_t kMaxDepth = 128;
    // readFromFile() refuses larger files.
    static constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

    // The boolean false.
    PropertyList();
    PropertyList(bool value);
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) PropertyList(T value)
        : _value(static_cast<int64_t>(value)) {}
    PropertyList(double value);
    PropertyList(const char* value);
    PropertyList(std::string value);
    PropertyList(std::string_view value);
    PropertyList(Bytes value);
    PropertyList(Date value);
    PropertyList(Array value);
    PropertyList(Dictionary value);
    // No pointer but a C string is a value (an object pointer would otherwise become a boolean).
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) PropertyList(T*)
    = delete;
    PropertyList(std::nullptr_t) = delete;

    static PropertyList boolean(bool value) { return PropertyList(value); }
    static PropertyList integer(int64_t value) { return PropertyList(value); }
    static PropertyList real(double value) { return PropertyList(value); }
    static PropertyList string(std::string value) { return PropertyList(std::move(value)); }
    static PropertyList data(std::span<const uint8_t> bytes);
    static PropertyList date(Date value) { return PropertyList(value); }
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
    std::optional<int64_t> integerValue() const;
    std::optional<double> realValue() const;
    const std::string* stringValue() const;
    const Bytes* dataValue() const;
    std::optional<Date> dateValue() const;
    const Array* arrayValue() const;
    const Dictionary* dictionaryValue() const;

    // The value under `key` of a dictionary; nullptr when absent or when this is no dictionary.
    const PropertyList* valueForKey(std::string_view key) const;
    // Entries of an array or dictionary; 0 for any other type.
    size_t count() const;

    // Same type and same contents, recursively (reals compare with ==).
    friend bool operator==(const PropertyList& a, const PropertyList& b);

    // Reads a binary or XML property list. nullopt for empty, damaged or truncated input, for
    // nesting deeper than kMaxDepth, for a binary list whose shared objects would expand to far
    // more values than its size suggests, and for input above 4 GiB. Integers above INT64_MAX
    // (which only XML can hold) wrap; UIDs (keyed archives) read as integers.
    static std::optional<PropertyList> fromBytes(std::span<const uint8_t> bytes);
    // The file at a device path (through DeviceRoot), read as fromBytes() does; nullopt when the
    // path is refused, the file is missing, unreadable, above kMaxFileSize or damaged.
    static std::optional<PropertyList> readFromFile(std::string_view devicePath);

    // The binary property list. nullopt when the value cannot be written: a string or a key that
    // holds a NUL, a date outside what the format's 32-bit seconds reach (about 1933 to 2069), or
    // nesting deeper than kMaxDepth.
    std::optional<Bytes> toBinary() const;

    // The old-style text form, as the `defaults read` command prints it, four spaces a level:
    //     {
    //         imageArray = (
    //             Wallpaper0,
    //             "Page one"
    //         );
    //         toggleLumiora = 1;
    //     }
    // Booleans print as 1 and 0, reals in their shortest exact form, dates as
    // "2024-05-01 10:00:00 +0000" (quoted, to the second), data as <0a0b0c0d 0e>. A string or
    // key is quoted (with \" \\ \n \t and \Uxxxx escapes for other control characters;
    // other bytes as they are) unless it is non-empty and made only of letters, digits and
    // _$+/:.-
    std::string description() const;

private:
    using Storage = std::variant<bool, int64_t, double, std::string, std::shared_ptr<Bytes>, Date,
                                 std::shared_ptr<Array>, std::shared_ptr<Dictionary>>;
    Array& mutableArray(const char* operation);
    Dictionary& mutableDictionary(const char* operation);

    Storage _value;
};
