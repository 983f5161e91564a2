#include <Foundation/DeviceRoot.h>
#include <Foundation/FileDescriptor.h>
#include <Foundation/PropertyList.h>
#include <Foundation/detail/BinaryPlistReader.h>
#include <Foundation/detail/BinaryPlistWriter.h>
#include <Foundation/detail/OldStyleText.h>
#include <Foundation/detail/PlistNesting.h>
#include <Foundation/detail/TextEncoding.h>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

using foundation::FileDescriptor;
using foundation::detail::BinaryPlistReader;
using foundation::detail::BinaryPlistWriter;
using foundation::detail::OldStyleText;
using foundation::detail::PlistNesting;
using foundation::detail::TextEncoding;

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist hands out strings and iterators it allocated with malloc.
struct MallocDeleter {
    void operator()(void* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocDeleter>;
using MallocIterator = std::unique_ptr<void, MallocDeleter>;

// Converts libplist's tree of an XML list, within PropertyList's bounds. libplist 2.2 finds an
// array's item by walking from the start, so arrays go through its iterator.
class XmlTree {
public:
    std::optional<PropertyList> convert(plist_t node, size_t depth) {
        if (!node || depth > PropertyList::kMaxDepth || ++_values > PropertyList::kMaxValues)
            return std::nullopt;
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return PropertyList(v != 0);
        }
        case PLIST_UINT: {
            // libplist 2.2 cannot say whether an XML integer above INT64_MAX was negative.
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return PropertyList(static_cast<int64_t>(v));
        }
        case PLIST_UID: {
            uint64_t v = 0;
            plist_get_uid_val(node, &v);
            return PropertyList::uid(v);
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return PropertyList(v);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* p = plist_get_string_ptr(node, &length);
            if (!spend(p ? length : 0)) return std::nullopt;
            return PropertyList(std::string(p ? p : "", p ? static_cast<size_t>(length) : 0));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            if (!spend(p ? length : 0)) return std::nullopt;
            const auto* bytes = reinterpret_cast<const uint8_t*>(p);
            return PropertyList(PropertyList::Bytes(bytes, bytes + (p ? length : 0)));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // libplist splits the seconds into a part truncated towards zero and the size of
            // the rest, so before the reference date the microseconds count backwards.
            const int64_t micros = int64_t{sec} * 1000000 + (sec < 0 ? -int64_t{usec} : usec);
            return PropertyList(PropertyList::Date{static_cast<double>(micros) / 1e6});
        }
        case PLIST_ARRAY: {
            PropertyList::Array items;
            items.reserve(plist_array_get_size(node));
            plist_array_iter raw = nullptr;
            plist_array_new_iter(node, &raw);
            if (!raw) return std::nullopt;
            MallocIterator it(raw);
            for (;;) {
                plist_t child = nullptr;
                plist_array_next_item(node, raw, &child);
                if (!child) break;
                std::optional<PropertyList> item = convert(child, depth + 1);
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return PropertyList(std::move(items));
        }
        case PLIST_DICT: {
            PropertyList::Dictionary entries;
            plist_dict_iter raw = nullptr;
            plist_dict_new_iter(node, &raw);
            if (!raw) return std::nullopt;
            MallocIterator it(raw);
            for (;;) {
                char* rawKey = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, raw, &rawKey, &value);
                MallocString key(rawKey);
                if (!value) break;
                if (!key || !spend(std::strlen(key.get()))) return std::nullopt;
                std::optional<PropertyList> v = convert(value, depth + 1);
                if (!v) return std::nullopt;
                entries.insert_or_assign(std::string(key.get()), std::move(*v));
            }
            return PropertyList(std::move(entries));
        }
        default:
            return std::nullopt;
        }
    }

private:
    bool spend(uint64_t bytes) {
        _contentBytes += bytes;
        return _contentBytes <= PropertyList::kMaxContentBytes;
    }

    uint64_t _values = 0;
    uint64_t _contentBytes = 0;
};

} // namespace

PropertyList::PropertyList() : _value(false) {}
PropertyList::PropertyList(bool value) : _value(value) {}
PropertyList::PropertyList(double value) : _value(Real{value, false}) {}
PropertyList::PropertyList(const char* value) : _value(Text{std::string(value ? value : "")}) {}
PropertyList::PropertyList(std::string value) : _value(Text{std::move(value)}) {}
PropertyList::PropertyList(std::string_view value) : _value(Text{std::string(value)}) {}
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
    v._value = Text{std::move(bytes), oneByte};
    return v;
}
PropertyList PropertyList::data(std::span<const uint8_t> bytes) {
    return PropertyList(Bytes(bytes.begin(), bytes.end()));
}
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
    return **shared;
}

PropertyList::Dictionary& PropertyList::mutableDictionary(const char* operation) {
    auto* shared = std::get_if<std::shared_ptr<Dictionary>>(&_value);
    if (!shared)
        throw std::logic_error(std::string("PropertyList::") + operation + " needs a dictionary");
    if (shared->use_count() > 1) *shared = std::make_shared<Dictionary>(**shared);
    return **shared;
}

PropertyList& PropertyList::append(PropertyList value) & {
    mutableArray("append").push_back(std::move(value));
    return *this;
}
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
    auto it = d->find(std::string(key));
    return it == d->end() ? nullptr : &it->second;
}

size_t PropertyList::count() const {
    if (const Array* a = arrayValue()) return a->size();
    if (const Dictionary* d = dictionaryValue()) return d->size();
    return 0;
}

bool operator==(const PropertyList& a, const PropertyList& b) {
    if (a._value.index() != b._value.index()) return false;
    return std::visit(
        [&](const auto& left) -> bool {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b._value);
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
    if (BinaryPlistReader::isBinary(bytes)) return BinaryPlistReader::read(bytes);
    // libplist parses XML recursively and stops the process on a NUL in a key: refuse what
    // would take it too deep or hold one.
    if (!PlistNesting::withinLimits(bytes, kMaxDepth)) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root) return std::nullopt;
    return XmlTree().convert(root.get(), 0);
}

std::optional<PropertyList> PropertyList::readFromFile(std::string_view devicePath) {
    FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return std::nullopt;
    return readFromFileAt(root.get(), devicePath);
}

std::optional<PropertyList> PropertyList::readFromFileAt(int rootFd, std::string_view devicePath) {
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
