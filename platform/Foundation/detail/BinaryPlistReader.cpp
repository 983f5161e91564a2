/*
 * Turns the bytes of a binary property list into a PropertyList by following references down from
 * the top object. The trailer is checked first, because later lookups rely on its sizes, count and
 * table offset; each object is then found through the offset table and decoded by the high nibble
 * of its marker. Finished containers and data are kept for later references, while running totals
 * charge each reference as if its contents were read afresh. Damage or an exceeded bound gives
 * nullopt for the whole list, not a partial one.
 */
#include <Foundation/detail/BinaryPlistReader.h>
#include <Foundation/detail/TextEncoding.h>

#include <bit>
#include <cstring>
#include <vector>

namespace foundation::detail {

namespace {

// The array also holds a terminating NUL, so comparisons use kHeaderSize and not its sizeof.
constexpr char kMagic[] = "bplist00";
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

// `size` must be at most 8, since higher bytes would be shifted out; the bytes 01 2C give 300.
uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    std::optional<PropertyList> read() {
        if (!readTrailer()) return std::nullopt;
        uint32_t height = 0;
        return object(_top, 0, height);
    }

private:
    // Containers and data already read, shared by later references to them: what they hold
    // and how much of the bounds a reference spends.
    struct Shared {
        PropertyList value;
        uint64_t values = 0;
        uint64_t contentBytes = 0;
        uint32_t height = 0;
    };

    // Must succeed before any object is read: it sets the fields the other methods index with, and
    // proves that the whole offset table lies between the header and the trailer.
    bool readTrailer() {
        if (_bytes.size() < kHeaderSize + kTrailerSize) return false;
        const uint8_t* trailer = _bytes.data() + _bytes.size() - kTrailerSize;
        _offsetSize = trailer[6];
        _refSize = trailer[7];
        _count = readBigEndian(trailer + 8, 8);
        _top = readBigEndian(trailer + 16, 8);
        _tableOffset = readBigEndian(trailer + 24, 8);
        if (_offsetSize == 0 || _offsetSize > 8 || _refSize == 0 || _refSize > 8) return false;
        const uint64_t tableEnd = _bytes.size() - kTrailerSize;
        // Dividing the room left by the entry size avoids the overflow that multiplying a huge
        // _count could cause. With 10 bytes of room and 2-byte offsets, at most 5 objects are
        // accepted.
        if (_count == 0 || _top >= _count || _tableOffset < kHeaderSize ||
            _tableOffset > tableEnd || _count > (tableEnd - _tableOffset) / _offsetSize)
            return false;
        _memo.assign(_count, 0);
        return true;
    }

    // Where an object starts; 0 when the table points outside the objects.
    uint64_t offsetOf(uint64_t object) const {
        // `object` must be below _count, which callers check, for this read to stay inside the
        // table. Zero can stand for failure because the header occupies the first eight bytes.
        const uint64_t offset =
            readBigEndian(_bytes.data() + _tableOffset + object * _offsetSize, _offsetSize);
        return offset >= kHeaderSize && offset < _tableOffset ? offset : 0;
    }

    // The bytes [pos, pos + size) lie among the objects.
    bool fits(uint64_t pos, uint64_t size) const {
        // Written as a subtraction so that a huge `size` from the file cannot wrap around and
        // pass.
        return pos <= _tableOffset && size <= _tableOffset - pos;
    }

    // Adds to the totals even when it fails, which is harmless because a false result ends the
    // whole read.
    bool spend(uint64_t values, uint64_t contentBytes) {
        _values += values;
        _contentBytes += contentBytes;
        return _values <= PropertyList::kMaxValues &&
               _contentBytes <= PropertyList::kMaxContentBytes;
    }

    // The count of a data, string, array or dictionary object whose marker is at `offset`;
    // `pos` is left where its contents start.
    bool count(uint64_t offset, uint64_t& n, uint64_t& pos) const {
        n = _bytes[offset] & 0x0f;
        pos = offset + 1;
        // A low nibble of 15 means the count follows as an integer object of 1, 2, 4 or 8 bytes.
        // For example 4F 11 01 2C is data of 300 bytes, with `pos` left four bytes after `offset`.
        if (n != 0x0f) return true;
        if (!fits(pos, 1)) return false;
        const uint8_t marker = _bytes[pos];
        if ((marker >> 4) != 0x1 || (marker & 0x0f) > 3) return false;
        const uint64_t size = uint64_t{1} << (marker & 0x0f);
        if (!fits(pos + 1, size)) return false;
        n = readBigEndian(_bytes.data() + pos + 1, size);
        pos += 1 + size;
        return true;
    }

    // A string object's text: one-byte objects as their bytes, UTF-16 ones as WTF-8.
    bool text(uint64_t offset, std::string& out, bool& oneByte) {
        const uint8_t kind = _bytes[offset] >> 4;
        if (kind != 0x5 && kind != 0x6) return false;
        uint64_t n = 0, pos = 0;
        if (!count(offset, n, pos)) return false;
        const uint64_t size = kind == 0x6 ? n * 2 : n;
        // Bounding `n` first matters: the doubling above could wrap for a huge count, and only a
        // count no larger than the file makes `size` trustworthy for the check that follows.
        if (n > _tableOffset || !fits(pos, size) || !spend(0, size)) return false;
        const uint8_t* p = _bytes.data() + pos;
        if (kind == 0x5) {
            out.assign(reinterpret_cast<const char*>(p), size);
            // Only text that would otherwise go back as UTF-16 needs the mark.
            oneByte = !TextEncoding::isAscii(out) && TextEncoding::isValid(out);
        } else {
            out.clear();
            out.reserve(size);
            TextEncoding::appendWtf8FromBigEndian(p, n, out);
            oneByte = false;
        }
        return true;
    }

    // Reads object `ref`, or returns the kept copy. `height` receives how many levels lie below
    // it: 0 for scalars, data and empty containers, 1 for an array of scalars. Callers use it to
    // work out their own height.
    std::optional<PropertyList> object(uint64_t ref, size_t depth, uint32_t& height) {
        height = 0;
        if (ref >= _count || depth > PropertyList::kMaxDepth) return std::nullopt;
        if (const uint32_t slot = _memo[ref]) {
            const Shared& s = _shared[slot - 1];
            // A shared value may sit deeper here than where it was first read, so its height is
            // checked again at this depth. Its full cost is charged too, which keeps a small file
            // of nested repeated references from standing for an enormous list.
            if (depth + s.height > PropertyList::kMaxDepth || !spend(s.values, s.contentBytes))
                return std::nullopt;
            height = s.height;
            return s.value;
        }
        const uint64_t offset = offsetOf(ref);
        if (!offset) return std::nullopt;
        const uint8_t marker = _bytes[offset];
        const uint8_t info = marker & 0x0f;
        switch (marker >> 4) {
        case 0x0:
            if (info != 0x8 && info != 0x9) return std::nullopt; // null, fill, or unknown
            if (!spend(1, 0)) return std::nullopt;
            return PropertyList(info == 0x9);
        case 0x1:
            if (!spend(1, 0)) return std::nullopt;
            return integer(offset, info);
        case 0x2: {
            if ((info != 2 && info != 3) || !fits(offset + 1, size_t{1} << info) || !spend(1, 0))
                return std::nullopt;
            const uint64_t bits = readBigEndian(_bytes.data() + offset + 1, size_t{1} << info);
            // Kept marked as single precision so that the writer can put it back in four bytes.
            if (info == 2) return PropertyList::singleReal(std::bit_cast<float>(uint32_t(bits)));
            return PropertyList(std::bit_cast<double>(bits));
        }
        case 0x3:
            if (info != 3 || !fits(offset + 1, 8) || !spend(1, 0)) return std::nullopt;
            return PropertyList(PropertyList::Date{
                std::bit_cast<double>(readBigEndian(_bytes.data() + offset + 1, 8))});
        case 0x4: {
            uint64_t n = 0, pos = 0;
            // Taken before anything is spent, so the remembered cost includes this object itself.
            const uint64_t valuesBefore = _values, contentBefore = _contentBytes;
            if (!count(offset, n, pos) || !fits(pos, n) || !spend(1, n)) return std::nullopt;
            const uint8_t* p = _bytes.data() + pos;
            return remember(ref, PropertyList(PropertyList::Bytes(p, p + n)), valuesBefore,
                            contentBefore, 0);
        }
        case 0x5:
        case 0x6: {
            std::string s;
            bool oneByte = false;
            if (!spend(1, 0) || !text(offset, s, oneByte)) return std::nullopt;
            return oneByte ? PropertyList::oneByteString(std::move(s)) : PropertyList(std::move(s));
        }
        case 0x8:
            // The low nibble of a UID is its length less one, so 81 01 2C is the two-byte UID 300.
            if (info > 7 || !fits(offset + 1, info + 1u) || !spend(1, 0)) return std::nullopt;
            return PropertyList::uid(readBigEndian(_bytes.data() + offset + 1, info + 1u));
        case 0xA:
            return array(ref, offset, depth, height);
        case 0xD:
            return dictionary(ref, offset, depth, height);
        default:
            return std::nullopt; // sets and kinds no value here holds
        }
    }

    std::optional<PropertyList> integer(uint64_t offset, uint8_t info) const {
        if (info > 4) return std::nullopt;
        const size_t size = size_t{1} << info;
        if (!fits(offset + 1, size)) return std::nullopt;
        const uint8_t* p = _bytes.data() + offset + 1;
        // Integers of 1, 2 and 4 bytes are unsigned and only the 8-byte form is signed: 10 FF is
        // 255, while 13 followed by eight FF bytes is -1.
        if (size < 8) return PropertyList(readBigEndian(p, size));
        if (size == 8) return PropertyList(static_cast<int64_t>(readBigEndian(p, 8)));
        // Sixteen bytes: what the device writes for values above INT64_MAX. A negative value
        // that fits in 64 bits reads as that value; anything wider no value here holds.
        const uint64_t high = readBigEndian(p, 8);
        const uint64_t low = readBigEndian(p + 8, 8);
        if (high == 0) return PropertyList(low);
        // A high half of all ones is sign extension only if the low half has its top bit set;
        // otherwise the number is below INT64_MIN and is refused.
        if (high == ~uint64_t{0} && (low >> 63) != 0)
            return PropertyList(static_cast<int64_t>(low));
        return std::nullopt;
    }

    std::optional<PropertyList> array(uint64_t ref, uint64_t offset, size_t depth,
                                      uint32_t& height) {
        uint64_t n = 0, pos = 0;
        const uint64_t valuesBefore = _values, contentBefore = _contentBytes;
        // The bound on `n` keeps `n * _refSize` from overflowing. Each item costs at least one
        // value, so an array that could not stay within kMaxValues is refused here, before memory
        // is reserved for it.
        if (!count(offset, n, pos) || n > _tableOffset || !fits(pos, n * _refSize) ||
            !spend(1, 0) || _values + n > PropertyList::kMaxValues)
            return std::nullopt;
        PropertyList::Array items;
        items.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t h = 0;
            std::optional<PropertyList> item =
                object(readBigEndian(_bytes.data() + pos + i * _refSize, _refSize), depth + 1, h);
            if (!item) return std::nullopt;
            // An array's height is one more than its tallest item's, and stays 0 when it has no
            // items.
            height = std::max(height, h + 1);
            items.push_back(std::move(*item));
        }
        return remember(ref, PropertyList(std::move(items)), valuesBefore, contentBefore, height);
    }

    std::optional<PropertyList> dictionary(uint64_t ref, uint64_t offset, size_t depth,
                                           uint32_t& height) {
        uint64_t n = 0, pos = 0;
        const uint64_t valuesBefore = _values, contentBefore = _contentBytes;
        if (!count(offset, n, pos) || n > _tableOffset / 2 || !fits(pos, 2 * n * _refSize) ||
            !spend(1, 0) || _values + n > PropertyList::kMaxValues)
            return std::nullopt;
        PropertyList::Dictionary entries;
        std::string key;
        for (uint64_t i = 0; i < n; ++i) {
            // All key references come first, then all value references. With two entries and
            // one-byte references, the keys are at pos and pos + 1, their values at pos + 2 and
            // pos + 3.
            const uint64_t keyRef = readBigEndian(_bytes.data() + pos + i * _refSize, _refSize);
            const uint64_t keyOffset = keyRef < _count ? offsetOf(keyRef) : 0;
            bool oneByte = false;
            // A key must be a string object. Its text is charged to the content bound each time it
            // is used, but it does not count as a value.
            if (!keyOffset || !text(keyOffset, key, oneByte)) return std::nullopt;
            uint32_t h = 0;
            std::optional<PropertyList> value = object(
                readBigEndian(_bytes.data() + pos + (n + i) * _refSize, _refSize), depth + 1, h);
            if (!value) return std::nullopt;
            height = std::max(height, h + 1);
            // Writers that sort their keys (the usual case) make each insertion constant time;
            // a repeated key keeps its last value.
            entries.insert_or_assign(entries.end(), std::move(key), std::move(*value));
        }
        return remember(ref, PropertyList(std::move(entries)), valuesBefore, contentBefore, height);
    }

    // Stores a finished value with the totals spent since it was begun, including those of
    // everything under it. An array of three booleans is kept with a cost of 4 values and a height
    // of 1.
    PropertyList remember(uint64_t ref, PropertyList value, uint64_t valuesBefore,
                          uint64_t contentBefore, uint32_t height) {
        _shared.push_back(
            Shared{value, _values - valuesBefore, _contentBytes - contentBefore, height});
        // Set only once the contents are complete, so a container that refers to itself finds 0
        // here and descends until the depth bound stops it. The size after the push is the index
        // plus one, leaving 0 to mean not read yet.
        _memo[ref] = static_cast<uint32_t>(_shared.size());
        return value;
    }

    std::span<const uint8_t> _bytes;
    uint64_t _offsetSize = 0;
    uint64_t _refSize = 0;
    uint64_t _count = 0;
    uint64_t _top = 0;
    uint64_t _tableOffset = 0;
    uint64_t _values = 0;
    uint64_t _contentBytes = 0;
    std::vector<uint32_t> _memo; // per object: 1 + its index in _shared, or 0
    std::vector<Shared> _shared;
};

} // namespace

bool BinaryPlistReader::isBinary(std::span<const uint8_t> bytes) {
    return bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kMagic, kHeaderSize) == 0;
}

std::optional<PropertyList> BinaryPlistReader::read(std::span<const uint8_t> bytes) {
    if (!isBinary(bytes)) return std::nullopt;
    return Reader(bytes).read();
}

} // namespace foundation::detail
