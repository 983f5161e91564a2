#include <Foundation/DeviceRoot.h>
#include <Foundation/PropertyList.h>
#include <Foundation/detail/FileDescriptor.h>
#include <Foundation/detail/PlistNesting.h>

#include <plist/plist.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>

using foundation::detail::FileDescriptor;
using foundation::detail::PlistNesting;

namespace {

// The binary format counts dates in seconds from 2001-01-01 00:00:00 UTC.
constexpr int64_t kReferenceDateUnixSeconds = 978307200;
constexpr int64_t kMicrosPerSecond = 1000000;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist hands out strings it allocated with malloc.
struct MallocDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocDeleter>;

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms, surrogates and values beyond Unicode do not survive UTF-16.
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// A string libplist can store: a C string of valid UTF-8.
bool isStorableString(std::string_view s) {
    return s.find('\0') == std::string_view::npos && isValidUtf8(s);
}

std::optional<PropertyList> fromNode(plist_t node, size_t depth) {
    if (!node || depth > PropertyList::kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return PropertyList(v != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PropertyList(static_cast<int64_t>(v));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PropertyList(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PropertyList(v);
    }
    case PLIST_STRING: {
        // Read by length: libplist's copying getter stops the process on a NUL inside.
        uint64_t length = 0;
        const char* p = plist_get_string_ptr(node, &length);
        if (!p) return PropertyList(std::string());
        std::string text(p, static_cast<size_t>(length));
        if (text.find('\0') != std::string::npos) return std::nullopt;
        return PropertyList(std::move(text));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        return PropertyList(PropertyList::Bytes(bytes, bytes + (p ? length : 0)));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // libplist splits the stored seconds into a part truncated towards zero and the size of
        // the rest, so before the reference date the microseconds count backwards. (Within the
        // second before it, the sign is lost inside libplist.)
        const int64_t offset = static_cast<int64_t>(sec) * kMicrosPerSecond +
                               (sec < 0 ? -int64_t{usec} : int64_t{usec});
        const int64_t micros = offset + kReferenceDateUnixSeconds * kMicrosPerSecond;
        return PropertyList(PropertyList::Date(std::chrono::microseconds(micros)));
    }
    case PLIST_ARRAY: {
        PropertyList::Array items;
        const uint32_t n = plist_array_get_size(node);
        items.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            std::optional<PropertyList> item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return PropertyList(std::move(items));
    }
    case PLIST_DICT: {
        PropertyList::Dictionary entries;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return std::nullopt;
        std::unique_ptr<void, decltype(&std::free)> iterGuard(it, &std::free);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &rawKey, &value);
            MallocString key(rawKey);
            if (!value) break;
            std::optional<PropertyList> v = fromNode(value, depth + 1);
            if (!v || !key) return std::nullopt;
            entries.insert_or_assign(std::string(key.get()), std::move(*v));
        }
        return PropertyList(std::move(entries));
    }
    default:
        return std::nullopt;
    }
}

PlistPtr toNode(const PropertyList& value, size_t depth) {
    if (depth > PropertyList::kMaxDepth) return nullptr;
    switch (value.type()) {
    case PropertyList::Type::Boolean:
        return PlistPtr(plist_new_bool(*value.boolValue() ? 1 : 0));
    case PropertyList::Type::Integer:
        // Eight-byte integers are signed in the binary format, so the bits carry the sign.
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(*value.integerValue())));
    case PropertyList::Type::Real:
        return PlistPtr(plist_new_real(*value.realValue()));
    case PropertyList::Type::String: {
        const std::string& s = *value.stringValue();
        if (!isStorableString(s)) return nullptr;
        return PlistPtr(plist_new_string(s.c_str()));
    }
    case PropertyList::Type::Data: {
        const PropertyList::Bytes& b = *value.dataValue();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    case PropertyList::Type::Date: {
        const int64_t micros = value.dateValue()->time_since_epoch().count() -
                               kReferenceDateUnixSeconds * kMicrosPerSecond;
        int64_t sec = micros / kMicrosPerSecond;
        int64_t usec = micros % kMicrosPerSecond;
        if (usec < 0) {
            usec += kMicrosPerSecond;
            --sec;
        }
        if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max())
            return nullptr;
        return PlistPtr(plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec)));
    }
    case PropertyList::Type::Array: {
        PlistPtr node(plist_new_array());
        for (const PropertyList& item : *value.arrayValue()) {
            PlistPtr child = toNode(item, depth + 1);
            if (!child) return nullptr;
            plist_array_append_item(node.get(), child.release());
        }
        return node;
    }
    case PropertyList::Type::Dictionary: {
        PlistPtr node(plist_new_dict());
        for (const auto& [key, item] : *value.dictionaryValue()) {
            if (!isStorableString(key)) return nullptr;
            PlistPtr child = toNode(item, depth + 1);
            if (!child) return nullptr;
            plist_dict_set_item(node.get(), key.c_str(), child.release());
        }
        return node;
    }
    }
    return nullptr;
}

// Text form.

bool needsQuotes(std::string_view s) {
    if (s.empty()) return true;
    for (char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || std::strchr("_$+/:.-", c) != nullptr;
        if (!plain || c == '\0') return true;
    }
    return false;
}

void appendString(std::string& out, std::string_view s) {
    if (!needsQuotes(s)) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\U%04x", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendIndent(std::string& out, size_t level) {
    out.append(level * 4, ' ');
}

void appendText(std::string& out, const PropertyList& value, size_t level) {
    switch (value.type()) {
    case PropertyList::Type::Boolean:
        out += *value.boolValue() ? "1" : "0";
        return;
    case PropertyList::Type::Integer:
        out += std::to_string(*value.integerValue());
        return;
    case PropertyList::Type::Real: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, *value.realValue());
        out.append(buf, r.ptr);
        return;
    }
    case PropertyList::Type::String:
        appendString(out, *value.stringValue());
        return;
    case PropertyList::Type::Data: {
        static constexpr char kHex[] = "0123456789abcdef";
        const PropertyList::Bytes& b = *value.dataValue();
        out += '<';
        for (size_t i = 0; i < b.size(); ++i) {
            if (i && i % 4 == 0) out += ' ';
            out += kHex[b[i] >> 4];
            out += kHex[b[i] & 15];
        }
        out += '>';
        return;
    }
    case PropertyList::Type::Date: {
        const auto micros = value.dateValue()->time_since_epoch().count();
        int64_t seconds = micros / kMicrosPerSecond;
        if (micros % kMicrosPerSecond < 0) --seconds;
        const time_t t = static_cast<time_t>(seconds);
        struct tm tm;
        gmtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "\"%Y-%m-%d %H:%M:%S +0000\"", &tm);
        out += buf;
        return;
    }
    case PropertyList::Type::Array: {
        out += "(\n";
        const PropertyList::Array& items = *value.arrayValue();
        for (size_t i = 0; i < items.size(); ++i) {
            appendIndent(out, level + 1);
            appendText(out, items[i], level + 1);
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        appendIndent(out, level);
        out += ')';
        return;
    }
    case PropertyList::Type::Dictionary: {
        out += "{\n";
        for (const auto& [key, item] : *value.dictionaryValue()) {
            appendIndent(out, level + 1);
            appendString(out, key);
            out += " = ";
            appendText(out, item, level + 1);
            out += ";\n";
        }
        appendIndent(out, level);
        out += '}';
        return;
    }
    }
}

} // namespace

PropertyList::PropertyList() : _value(false) {}
PropertyList::PropertyList(bool value) : _value(value) {}
PropertyList::PropertyList(double value) : _value(value) {}
PropertyList::PropertyList(const char* value) : _value(std::string(value ? value : "")) {}
PropertyList::PropertyList(std::string value) : _value(std::move(value)) {}
PropertyList::PropertyList(std::string_view value) : _value(std::string(value)) {}
PropertyList::PropertyList(Bytes value) : _value(std::make_shared<Bytes>(std::move(value))) {}
PropertyList::PropertyList(Date value) : _value(value) {}
PropertyList::PropertyList(Array value) : _value(std::make_shared<Array>(std::move(value))) {}
PropertyList::PropertyList(Dictionary value)
    : _value(std::make_shared<Dictionary>(std::move(value))) {}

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
    if (const int64_t* v = std::get_if<int64_t>(&_value)) return *v;
    return std::nullopt;
}
std::optional<double> PropertyList::realValue() const {
    if (const double* v = std::get_if<double>(&_value)) return *v;
    return std::nullopt;
}
const std::string* PropertyList::stringValue() const {
    return std::get_if<std::string>(&_value);
}
const PropertyList::Bytes* PropertyList::dataValue() const {
    const auto* v = std::get_if<std::shared_ptr<Bytes>>(&_value);
    return v ? v->get() : nullptr;
}
std::optional<PropertyList::Date> PropertyList::dateValue() const {
    if (const Date* v = std::get_if<Date>(&_value)) return *v;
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
    // libplist recurses and copies shared objects while it parses: refuse what would take it
    // too deep or make it too big.
    if (!PlistNesting::withinLimits(bytes, kMaxDepth)) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root) return std::nullopt;
    return fromNode(root.get(), 0);
}

std::optional<PropertyList> PropertyList::readFromFile(std::string_view devicePath) {
    FileDescriptor root = DeviceRoot::openRoot();
    if (!root) return std::nullopt;
    FileDescriptor fd = DeviceRoot::openRegularAt(root.get(), devicePath, O_RDONLY);
    if (!fd) return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) return std::nullopt;
    std::optional<Bytes> bytes = fd.readAll(kMaxFileSize, static_cast<size_t>(st.st_size));
    if (!bytes) return std::nullopt;
    return fromBytes(*bytes);
}

std::optional<PropertyList::Bytes> PropertyList::toBinary() const {
    PlistPtr root = toNode(*this, 0);
    if (!root) return std::nullopt;
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    if (!out) return std::nullopt;
    Bytes bytes(reinterpret_cast<const uint8_t*>(out),
                reinterpret_cast<const uint8_t*>(out) + length);
    plist_to_bin_free(out);
    return bytes;
}

std::string PropertyList::description() const {
    std::string out;
    appendText(out, *this, 0);
    return out;
}
