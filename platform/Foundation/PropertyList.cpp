/*
 * Holds each property list value in one variant and routes reading, writing and printing to
 * separate codec classes. Scalars and strings sit in the variant itself; data, arrays and
 * dictionaries sit behind shared pointers, so copying a value copies a pointer. The builders reach
 * a container through mutableArray() or mutableDictionary(), which detach shared storage before
 * handing out a reference. File input narrows step by step: readFromFile() opens the root,
 * readFromFileAt() loads the bytes, and fromBytes() picks the reader.
 */
#include <Foundation/DeviceRoot.h>
#include <Foundation/FileDescriptor.h>
#include <Foundation/PropertyList.h>
#include <Foundation/detail/BinaryPlistReader.h>
#include <Foundation/detail/BinaryPlistWriter.h>
#include <Foundation/detail/OldStyleText.h>
#include <Foundation/detail/TextEncoding.h>
#include <Foundation/detail/XmlPlistReader.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

using foundation::FileDescriptor;
using foundation::detail::BinaryPlistReader;
using foundation::detail::BinaryPlistWriter;
using foundation::detail::OldStyleText;
using foundation::detail::TextEncoding;
using foundation::detail::XmlPlistReader;

PropertyList::PropertyList() : _value(false) {}
PropertyList::PropertyList(bool value) : _value(value) {}
PropertyList::PropertyList(double value) : _value(Real{value, false}) {}
// A null pointer becomes the empty string, since constructing std::string from null is undefined.
PropertyList::PropertyList(const char* value) : _value(Text{std::string(value ? value : "")}) {}
PropertyList::PropertyList(std::string value) : _value(Text{std::move(value)}) {}
PropertyList::PropertyList(std::string_view value) : _value(Text{std::string(value)}) {}
// Storage is allocated even for an empty vector, so dataValue() on empty data gives a pointer to
// an empty vector, while nullptr means another type.
PropertyList::PropertyList(Bytes value) : _value(std::make_shared<Bytes>(std::move(value))) {}
PropertyList::PropertyList(Date value) : _value(value) {}
PropertyList::PropertyList(Uid value) : _value(value) {}
PropertyList::PropertyList(Array value) : _value(std::make_shared<Array>(std::move(value))) {}
PropertyList::PropertyList(Dictionary value)
    : _value(std::make_shared<Dictionary>(std::move(value))) {}

PropertyList PropertyList::singleReal(float value) {
    PropertyList v;
    v._value = Real{value, true};
    return v;
}
PropertyList PropertyList::oneByteString(std::string bytes) {
    PropertyList v;
    // Bytes that are ASCII, or no UTF-8 at all, go back as one byte each anyway.
    const bool oneByte = !TextEncoding::isAscii(bytes) && TextEncoding::isValid(bytes);
    // The flag is worked out before the bytes are moved from. Bytes C3 A9 are valid UTF-8 but not
    // ASCII, so the flag is set; a lone E9 or plain "abc" leaves it clear. Text equality includes
    // the flag, so the C3 A9 value differs from a string built from the same bytes in the ordinary
    // way.
    v._value = Text{std::move(bytes), oneByte};
    return v;
}
PropertyList PropertyList::data(std::span<const uint8_t> bytes) {
    return PropertyList(Bytes(bytes.begin(), bytes.end()));
}
// The new storage has a single owner, so append() on the result fills it in place without copying.
PropertyList PropertyList::array() {
    return PropertyList(Array{});
}
PropertyList PropertyList::dictionary() {
    return PropertyList(Dictionary{});
}

PropertyList::Array& PropertyList::mutableArray(const char* operation) {
    auto* shared = std::get_if<std::shared_ptr<Array>>(&_value);
    if (!shared)
        throw std::logic_error(std::string("PropertyList::") + operation + " needs an array");
    // Values that share the storage keep seeing the old contents.
    if (shared->use_count() > 1) *shared = std::make_shared<Array>(**shared);
    // The copy made when detaching is shallow: nested containers stay shared with the old array
    // until they are changed themselves. After b = a, the count is 2; b.append(x) gives b its own
    // vector and leaves a as it was.
    return **shared;
}

PropertyList::Dictionary& PropertyList::mutableDictionary(const char* operation) {
    auto* shared = std::get_if<std::shared_ptr<Dictionary>>(&_value);
    if (!shared)
        throw std::logic_error(std::string("PropertyList::") + operation + " needs a dictionary");
    if (shared->use_count() > 1) *shared = std::make_shared<Dictionary>(**shared);
    return **shared;
}

// The parameter is a copy made before the array is touched. In a.append(a) it shares the storage,
// so the count is above 1, mutableArray() detaches, and the array gains its former contents as an
// item instead of a cycle.
PropertyList& PropertyList::append(PropertyList value) & {
    mutableArray("append").push_back(std::move(value));
    return *this;
}
// The result refers to the object the call was made on. In a chain starting from a temporary,
// store it in a PropertyList by value; a reference would dangle once the full expression ends.
PropertyList&& PropertyList::append(PropertyList value) && {
    mutableArray("append").push_back(std::move(value));
    return std::move(*this);
}
PropertyList& PropertyList::set(std::string key, PropertyList value) & {
    mutableDictionary("set").insert_or_assign(std::move(key), std::move(value));
    return *this;
}
PropertyList&& PropertyList::set(std::string key, PropertyList value) && {
    mutableDictionary("set").insert_or_assign(std::move(key), std::move(value));
    return std::move(*this);
}
bool PropertyList::remove(std::string_view key) {
    const Dictionary* current = dictionaryValue();
    if (!current) throw std::logic_error("PropertyList::remove needs a dictionary");
    // Looking first means that removing an absent key doesn't copy a dictionary that other values
    // share. `current` may no longer be this value's storage after the next call.
    if (current->find(std::string(key)) == current->end()) return false;
    mutableDictionary("remove").erase(std::string(key));
    return true;
}

std::optional<bool> PropertyList::boolValue() const {
    if (const bool* v = std::get_if<bool>(&_value)) return *v;
    return std::nullopt;
}
std::optional<int64_t> PropertyList::integerValue() const {
    const Integer* v = std::get_if<Integer>(&_value);
    if (!v || v->isUnsigned) return std::nullopt;
    return static_cast<int64_t>(v->bits);
}
std::optional<uint64_t> PropertyList::unsignedIntegerValue() const {
    const Integer* v = std::get_if<Integer>(&_value);
    // The flag tells apart equal bit patterns: all 64 bits set is -1 when signed, refused here,
    // and 18446744073709551615 when unsigned, refused by integerValue(). A 5 is available from
    // both.
    if (!v || (!v->isUnsigned && static_cast<int64_t>(v->bits) < 0)) return std::nullopt;
    return v->bits;
}
std::optional<double> PropertyList::realValue() const {
    if (const Real* v = std::get_if<Real>(&_value)) return v->value;
    return std::nullopt;
}
bool PropertyList::isSingleReal() const {
    const Real* v = std::get_if<Real>(&_value);
    return v && v->single;
}
const std::string* PropertyList::stringValue() const {
    const Text* v = std::get_if<Text>(&_value);
    return v ? &v->bytes : nullptr;
}
bool PropertyList::isOneByteString() const {
    const Text* v = std::get_if<Text>(&_value);
    return v && v->oneByte;
}
const PropertyList::Bytes* PropertyList::dataValue() const {
    const auto* v = std::get_if<std::shared_ptr<Bytes>>(&_value);
    return v ? v->get() : nullptr;
}
std::optional<PropertyList::Date> PropertyList::dateValue() const {
    if (const Date* v = std::get_if<Date>(&_value)) return *v;
    return std::nullopt;
}
std::optional<PropertyList::Uid> PropertyList::uidValue() const {
    if (const Uid* v = std::get_if<Uid>(&_value)) return *v;
    return std::nullopt;
}
const PropertyList::Array* PropertyList::arrayValue() const {
    const auto* v = std::get_if<std::shared_ptr<Array>>(&_value);
    return v ? v->get() : nullptr;
}
const PropertyList::Dictionary* PropertyList::dictionaryValue() const {
    const auto* v = std::get_if<std::shared_ptr<Dictionary>>(&_value);
    return v ? v->get() : nullptr;
}

const PropertyList* PropertyList::valueForKey(std::string_view key) const {
    const Dictionary* d = dictionaryValue();
    if (!d) return nullptr;
    // The map's default comparator has no lookup by string_view, hence the temporary string.
    auto it = d->find(std::string(key));
    return it == d->end() ? nullptr : &it->second;
}

size_t PropertyList::count() const {
    if (const Array* a = arrayValue()) return a->size();
    if (const Dictionary* d = dictionaryValue()) return d->size();
    return 0;
}

bool operator==(const PropertyList& a, const PropertyList& b) {
    // Different alternatives are unequal even when they look alike: integer 1, real 1.0 and true
    // all differ. Matching indices also guarantee that the std::get below can't throw.
    if (a._value.index() != b._value.index()) return false;
    return std::visit(
        [&](const auto& left) -> bool {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b._value);
            // Shared storage is equal without a walk; otherwise the contents are compared, which
            // recurses into this operator for nested values. The shortcut shows with NaN: an array
            // holding one equals a copy sharing its storage, but not a separately built array.
            if constexpr (std::is_same_v<T, std::shared_ptr<PropertyList::Bytes>> ||
                          std::is_same_v<T, std::shared_ptr<PropertyList::Array>> ||
                          std::is_same_v<T, std::shared_ptr<PropertyList::Dictionary>>)
                return left == right || *left == *right;
            else
                return left == right;
        },
        a._value);
}

std::optional<PropertyList> PropertyList::fromBytes(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // The choice is final: a list recognised as binary that then fails to parse is not tried as
    // XML.
    if (BinaryPlistReader::isBinary(bytes)) return BinaryPlistReader::read(bytes);
    return XmlPlistReader::read(bytes);
}

std::optional<PropertyList> PropertyList::readFromFile(std::string_view devicePath) {
    FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return std::nullopt;
    return readFromFileAt(root.get(), devicePath);
}

std::optional<PropertyList> PropertyList::readFromFileAt(int rootFd, std::string_view devicePath) {
    // The cap of 16 MiB applies here, so the 4 GiB limit in fromBytes() only matters to callers
    // passing bytes directly.
    std::optional<Bytes> bytes = DeviceRoot::readRegularAt(rootFd, devicePath, kMaxFileSize);
    if (!bytes) return std::nullopt;
    return fromBytes(*bytes);
}

std::optional<PropertyList::Bytes> PropertyList::toBinary() const {
    return BinaryPlistWriter::write(*this);
}

std::string PropertyList::description() const {
    return OldStyleText::describe(*this);
}
