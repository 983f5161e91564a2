/*
 * Encodes a PropertyList in two passes. The first walks the tree, giving each container and each
 * distinct scalar a number and collecting the references between them; the second writes the
 * objects in number order, then the offset table and the trailer. The passes are separate because
 * the width of a reference depends on the total number of objects, which is known only after the
 * walk. A Writer serves one list, since its tables are not reset.
 */
#include <Foundation/detail/BinaryPlistWriter.h>
#include <Foundation/detail/TextEncoding.h>

#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace foundation::detail {

namespace {

// Bytes needed for an offset or reference up to `value`, as the format's writers choose them.
uint8_t sizeFor(uint64_t value) {
    if (value < (uint64_t{1} << 8)) return 1;
    if (value < (uint64_t{1} << 16)) return 2;
    if (value < (uint64_t{1} << 32)) return 4;
    return 8;
}

// Works for both the scalar string and the output byte vector, casting to the element type of
// either. The value 300 in two bytes is appended as 01 2C.
template <class Out>
void appendBigEndian(Out& out, uint64_t v, size_t size) {
    for (size_t k = size; k-- > 0;)
        out.push_back(static_cast<typename Out::value_type>(v >> (8 * k)));
}

// A marker with a count: in its low nibble below 15, else as an integer object after it.
template <class Out>
void appendMarker(Out& out, uint8_t kind, uint64_t n) {
    using Byte = typename Out::value_type;
    // Fifteen itself cannot go in the nibble, because that value announces a separate count.
    if (n < 15) {
        out.push_back(static_cast<Byte>((kind << 4) | n));
        return;
    }
    out.push_back(static_cast<Byte>((kind << 4) | 0x0f));
    const uint8_t size = sizeFor(n);
    // The low nibble of an integer marker is the base-2 logarithm of its size, so sizes 1, 2, 4
    // and 8 give 0 to 3. Data of 300 bytes therefore starts 4F 11 01 2C.
    out.push_back(static_cast<Byte>(0x10 | std::countr_zero(size)));
    appendBigEndian(out, n, size);
}

// `units` is a buffer lent by the caller so that its storage is reused from one string to the
// next. It is emptied first because the conversion appends.
void appendText(std::string& out, const std::string& text, bool oneByte, std::u16string& units) {
    units.clear();
    // Text that is not UTF-8 came from a one-byte object: it goes back as one.
    if (oneByte || TextEncoding::isAscii(text) || !TextEncoding::appendUtf16(text, units)) {
        appendMarker(out, 0x5, text.size());
        out += text;
        return;
    }
    // The count is in UTF-16 units, not bytes: a lone U+00E9 is written as 61 00 E9, with a count
    // of 1.
    appendMarker(out, 0x6, units.size());
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xff));
    }
}

class Writer {
public:
    std::optional<PropertyList::Bytes> write(const PropertyList& root) {
        if (!flatten(root, 0)) return std::nullopt;
        return layOut();
    }

private:
    struct Object {
        uint8_t kind;   // 0xA array, 0xD dictionary, 0 a scalar in _scalars
        uint64_t first; // array/dictionary: first reference in _refs; scalar: offset in _scalars
        uint64_t count; // array/dictionary: entries; scalar: encoded length
    };

    // The view points into _scalars, so it is valid only until the next scalar is appended.
    std::string_view scalarBytes(uint64_t id) const {
        const Object& o = _objects[id];
        return std::string_view(_scalars).substr(o.first, o.count);
    }

    // Scalar objects by their encoding, so that equal ones are written once.
    struct ScalarHash {
        using is_transparent = void;
        // The set stores object numbers but hashes and compares the encoded bytes behind them,
        // which it reaches through this pointer. A Writer must therefore stay at one address while
        // it is in use.
        const Writer* writer;
        size_t operator()(std::string_view bytes) const {
            return std::hash<std::string_view>()(bytes);
        }
        size_t operator()(uint64_t id) const { return (*this)(writer->scalarBytes(id)); }
    };
    struct ScalarEqual {
        using is_transparent = void;
        const Writer* writer;
        std::string_view view(uint64_t id) const { return writer->scalarBytes(id); }
        std::string_view view(std::string_view bytes) const { return bytes; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return view(a) == view(b);
        }
    };

    // The object of the scalar encoded in _scratch.
    uint64_t scalar() {
        // Looked up by bytes, so no object has to be created first. The encoding includes the
        // marker, which keeps values of different types apart: true is 09 and the integer 1 is 10
        // 01.
        auto it = _scalarIds.find(std::string_view(_scratch));
        if (it != _scalarIds.end()) return *it;
        const uint64_t id = _objects.size();
        _objects.push_back(Object{0, _scalars.size(), _scratch.size()});
        _scalars += _scratch;
        // Inserted last, because hashing the number reads the object and its bytes, which must
        // already be in place.
        _scalarIds.insert(id);
        return id;
    }

    void encodeScalar(const PropertyList& v) {
        _scratch.clear();
        switch (v.type()) {
        case PropertyList::Type::Boolean:
            _scratch.push_back(*v.boolValue() ? '\x09' : '\x08');
            return;
        case PropertyList::Type::Integer: {
            // Negative numbers take the full eight bytes, since the shorter forms are read back as
            // unsigned.
            if (std::optional<int64_t> i = v.integerValue(); i && *i < 0) {
                _scratch.push_back('\x13');
                appendBigEndian(_scratch, static_cast<uint64_t>(*i), 8);
                return;
            }
            const uint64_t u = *v.unsignedIntegerValue();
            // As an 8-byte integer this would read back negative, so it takes sixteen bytes with a
            // high half of zero.
            if (u > uint64_t{INT64_MAX}) {
                _scratch.push_back('\x14');
                appendBigEndian(_scratch, 0, 8);
                appendBigEndian(_scratch, u, 8);
                return;
            }
            const uint8_t size = u <= 0xffffffff ? sizeFor(u) : 8;
            _scratch.push_back(static_cast<char>(0x10 | std::countr_zero(size)));
            appendBigEndian(_scratch, u, size);
            return;
        }
        case PropertyList::Type::Real:
            if (v.isSingleReal()) {
                _scratch.push_back('\x22');
                appendBigEndian(_scratch,
                                std::bit_cast<uint32_t>(static_cast<float>(*v.realValue())), 4);
            } else {
                _scratch.push_back('\x23');
                appendBigEndian(_scratch, std::bit_cast<uint64_t>(*v.realValue()), 8);
            }
            return;
        case PropertyList::Type::String:
            appendText(_scratch, *v.stringValue(), v.isOneByteString(), _units);
            return;
        case PropertyList::Type::Data: {
            const PropertyList::Bytes& b = *v.dataValue();
            appendMarker(_scratch, 0x4, b.size());
            _scratch.append(reinterpret_cast<const char*>(b.data()), b.size());
            return;
        }
        case PropertyList::Type::Date:
            _scratch.push_back('\x33');
            appendBigEndian(_scratch, std::bit_cast<uint64_t>(v.dateValue()->sinceReferenceDate),
                            8);
            return;
        case PropertyList::Type::Uid: {
            const uint64_t u = v.uidValue()->value;
            const uint8_t size = sizeFor(u);
            _scratch.push_back(static_cast<char>(0x80 | (size - 1)));
            appendBigEndian(_scratch, u, size);
            return;
        }
        // Not reached from flatten(), which handles containers before it encodes a scalar.
        case PropertyList::Type::Array:
        case PropertyList::Type::Dictionary:
            return;
        }
    }

    // Assigns `v` and everything under it their objects; false when too deep.
    std::optional<uint64_t> flatten(const PropertyList& v, size_t depth) {
        if (depth > PropertyList::kMaxDepth) return std::nullopt;
        if (const PropertyList::Array* items = v.arrayValue()) {
            // The number is taken before the children are visited, so a container comes before its
            // contents and the root is object 0, as the trailer states.
            const uint64_t id = _objects.size();
            const uint64_t first = _refs.size();
            _objects.push_back(Object{0xA, first, items->size()});
            // The slots are set aside before descending, so that a container's references stay
            // contiguous while nested ones append theirs. For [1, [2]] the outer array holds slots
            // 0 and 1 and the inner one slot 2, and _refs ends as 1, 2, 3. Slots are addressed by
            // index because a nested resize may move the storage.
            _refs.resize(first + items->size());
            for (size_t i = 0; i < items->size(); ++i) {
                std::optional<uint64_t> child = flatten((*items)[i], depth + 1);
                if (!child) return std::nullopt;
                _refs[first + i] = *child;
            }
            return id;
        }
        if (const PropertyList::Dictionary* entries = v.dictionaryValue()) {
            const uint64_t id = _objects.size();
            const uint64_t first = _refs.size();
            const size_t n = entries->size();
            _objects.push_back(Object{0xD, first, n});
            _refs.resize(first + 2 * n);
            size_t i = 0;
            // Keys are numbered before any value, and `i` runs on into the second loop, so the
            // values fill the second half of the slots. Both loops visit the unchanged dictionary
            // in the same order, which pairs each key with its value.
            for (const auto& [key, value] : *entries) {
                _scratch.clear();
                appendText(_scratch, key, false, _units);
                _refs[first + i++] = scalar();
            }
            for (const auto& [key, value] : *entries) {
                std::optional<uint64_t> child = flatten(value, depth + 1);
                if (!child) return std::nullopt;
                _refs[first + i++] = *child;
            }
            return id;
        }
        encodeScalar(v);
        return scalar();
    }

    PropertyList::Bytes layOut() const {
        // Sized for the object count, one above the highest reference, so 255 objects use one-byte
        // references and 256 already use two.
        const uint8_t refSize = sizeFor(_objects.size());
        PropertyList::Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        out.reserve(_scalars.size() + _refs.size() * refSize + _objects.size() * 4 + 64);
        std::vector<uint64_t> offsets;
        offsets.reserve(_objects.size());
        for (const Object& o : _objects) {
            offsets.push_back(out.size());
            if (o.kind == 0) {
                const auto* p = reinterpret_cast<const uint8_t*>(_scalars.data()) + o.first;
                out.insert(out.end(), p, p + o.count);
                continue;
            }
            appendMarker(out, o.kind, o.count);
            const uint64_t refs = o.kind == 0xD ? 2 * o.count : o.count;
            for (uint64_t i = 0; i < refs; ++i)
                appendBigEndian(out, _refs[o.first + i], refSize);
        }
        const uint64_t tableOffset = out.size();
        // The table starts after the last object, so a width that holds its offset holds every
        // object's offset too.
        const uint8_t offsetSize = sizeFor(tableOffset);
        for (uint64_t offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // The trailer is 32 bytes: six zeros, the two widths, then the object count, the top
        // object's number and the table offset at eight bytes each. The reader finds these fields
        // by their distance from the end, so nothing may follow them.
        out.insert(out.end(), 6, 0);
        out.push_back(offsetSize);
        out.push_back(refSize);
        appendBigEndian(out, _objects.size(), 8);
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

    std::vector<Object> _objects;
    std::string _scalars;
    std::vector<uint64_t> _refs;
    std::string _scratch;
    std::u16string _units;
    std::unordered_set<uint64_t, ScalarHash, ScalarEqual> _scalarIds{64, ScalarHash{this},
                                                                     ScalarEqual{this}};
};

} // namespace

std::optional<PropertyList::Bytes> BinaryPlistWriter::write(const PropertyList& value) {
    return Writer().write(value);
}

} // namespace foundation::detail
