#include <Foundation/detail/PlistNesting.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace foundation::detail {

namespace {

constexpr char kBinaryMagic[] = "bplist00";
constexpr size_t kTrailerSize = 32;

uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

class BinaryWalk {
public:
    explicit BinaryWalk(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    bool withinLimits(size_t maxDepth, uint64_t maxNodes) {
        if (_bytes.size() < 8 + kTrailerSize) return false;
        const uint8_t* trailer = _bytes.data() + _bytes.size() - kTrailerSize;
        _offsetSize = trailer[6];
        _refSize = trailer[7];
        _count = readBigEndian(trailer + 8, 8);
        const uint64_t top = readBigEndian(trailer + 16, 8);
        _tableOffset = readBigEndian(trailer + 24, 8);
        if (_offsetSize == 0 || _offsetSize > 8 || _refSize == 0 || _refSize > 8) return false;
        const uint64_t tableEnd = _bytes.size() - kTrailerSize;
        if (_count == 0 || top >= _count || _tableOffset > tableEnd ||
            _count > (tableEnd - _tableOffset) / _offsetSize)
            return false;

        // Height of each object above the deepest container under it, found by an iterative
        // depth-first walk; kUnknown marks unvisited objects, kOnPath those being walked (meeting
        // one again means a cycle).
        _height.assign(_count, kUnknown);
        // Nodes in the tree under each object once shared objects are copied out, as the parser
        // does.
        _nodes.assign(_count, 0);
        struct Frame {
            uint64_t object;
            std::vector<uint64_t> children;
            size_t next = 0;
            uint32_t height = 0;
            uint64_t nodes = 1;
        };
        std::vector<Frame> path;
        auto enter = [&](uint64_t object) -> bool {
            std::optional<std::vector<uint64_t>> children = childrenOf(object);
            if (!children) return false;
            _height[object] = kOnPath;
            path.push_back(Frame{object, std::move(*children)});
            return path.size() <= maxDepth + 1;
        };
        if (!enter(top)) return false;
        while (!path.empty()) {
            Frame& f = path.back();
            if (f.next == f.children.size()) {
                _height[f.object] = f.height;
                _nodes[f.object] = f.nodes;
                const uint32_t h = f.height;
                const uint64_t nodes = f.nodes;
                path.pop_back();
                if (!path.empty()) {
                    Frame& parent = path.back();
                    if (h + 1 > parent.height) parent.height = h + 1;
                    parent.nodes += nodes;
                    if (parent.nodes > maxNodes) return false;
                }
                continue;
            }
            const uint64_t child = f.children[f.next++];
            if (child >= _count) return false;
            const uint32_t known = _height[child];
            if (known == kOnPath) return false;
            if (known != kUnknown) {
                if (path.size() + known > maxDepth) return false;
                if (known + 1 > f.height) f.height = known + 1;
                f.nodes += _nodes[child];
                if (f.nodes > maxNodes) return false;
                continue;
            }
            if (!enter(child)) return false;
        }
        return true;
    }

private:
    static constexpr uint32_t kUnknown = 0xffffffff;
    static constexpr uint32_t kOnPath = 0xfffffffe;

    // The references a container holds (none for a scalar); nullopt when malformed.
    std::optional<std::vector<uint64_t>> childrenOf(uint64_t object) const {
        const uint64_t tableEnd = _bytes.size() - kTrailerSize;
        const uint64_t offset =
            readBigEndian(_bytes.data() + _tableOffset + object * _offsetSize, _offsetSize);
        if (offset < 8 || offset >= _tableOffset) return std::nullopt;
        uint8_t kind = 0;
        uint64_t n = 0;
        uint64_t pos = 0;
        if (!header(offset, kind, n, pos)) return std::nullopt;
        // A string with a NUL in it stops libplist on an assertion: take it as damage.
        if ((kind == 0x5 || kind == 0x6) && !stringIsClean(kind, n, pos)) return std::nullopt;
        // Arrays (0xA), sets (0xC) and dictionaries (0xD) hold references.
        if (kind != 0xA && kind != 0xC && kind != 0xD) return std::vector<uint64_t>{};
        const uint64_t refs = kind == 0xD ? n * 2 : n;
        if (n > tableEnd || refs > (tableEnd - pos) / _refSize) return std::nullopt;
        std::vector<uint64_t> children;
        children.reserve(refs);
        // Keys of a dictionary are strings; only its values can nest.
        for (uint64_t i = 0; kind == 0xD && i < n; ++i)
            if (!keyIsClean(readBigEndian(_bytes.data() + pos + i * _refSize, _refSize)))
                return std::nullopt;
        const uint64_t first = kind == 0xD ? n : 0;
        for (uint64_t i = first; i < refs; ++i)
            children.push_back(readBigEndian(_bytes.data() + pos + i * _refSize, _refSize));
        return children;
    }

    // An object's kind (the marker's high nibble), its count (the low nibble, or the integer
    // after it) and where its contents start. False when the header runs out of the table.
    bool header(uint64_t offset, uint8_t& kind, uint64_t& n, uint64_t& pos) const {
        const uint64_t tableEnd = _bytes.size() - kTrailerSize;
        const uint8_t marker = _bytes[offset];
        kind = marker >> 4;
        n = marker & 0x0f;
        pos = offset + 1;
        const bool counted =
            kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD;
        if (counted && n == 0x0f) {
            if (pos >= tableEnd) return false;
            const uint8_t intMarker = _bytes[pos];
            if ((intMarker >> 4) != 0x1) return false;
            const uint64_t size = uint64_t{1} << (intMarker & 0x0f);
            if (size > 8 || pos + 1 + size > tableEnd) return false;
            n = readBigEndian(_bytes.data() + pos + 1, size);
            pos += 1 + size;
        }
        return true;
    }

    // No NUL among an ASCII string's n bytes or a UTF-16 string's n code units. A string that
    // runs out of the table is left for libplist to refuse.
    bool stringIsClean(uint8_t kind, uint64_t n, uint64_t pos) const {
        const uint64_t tableEnd = _bytes.size() - kTrailerSize;
        const uint64_t width = kind == 0x6 ? 2 : 1;
        if (pos > tableEnd || n > (tableEnd - pos) / width) return true;
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* unit = _bytes.data() + pos + i * width;
            if (unit[0] == 0 && (width == 1 || unit[1] == 0)) return false;
        }
        return true;
    }

    bool keyIsClean(uint64_t object) const {
        if (object >= _count) return false;
        const uint64_t offset =
            readBigEndian(_bytes.data() + _tableOffset + object * _offsetSize, _offsetSize);
        if (offset < 8 || offset >= _tableOffset) return false;
        uint8_t kind = 0;
        uint64_t n = 0;
        uint64_t pos = 0;
        if (!header(offset, kind, n, pos)) return false;
        return (kind != 0x5 && kind != 0x6) || stringIsClean(kind, n, pos);
    }

    std::span<const uint8_t> _bytes;
    uint64_t _offsetSize = 0;
    uint64_t _refSize = 0;
    uint64_t _count = 0;
    uint64_t _tableOffset = 0;
    std::vector<uint32_t> _height;
    std::vector<uint64_t> _nodes;
};

// A NUL, raw or as a character reference, which XML cannot hold and libplist's XML reader stops
// the process on when it lands in a key.
bool xmlHoldsNul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return true;
    for (size_t pos = 0; (pos = text.find("&#", pos)) != std::string_view::npos;) {
        pos += 2;
        const bool hex = pos < text.size() && (text[pos] == 'x' || text[pos] == 'X');
        if (hex) ++pos;
        const size_t digits = pos;
        while (pos < text.size() && text[pos] == '0')
            ++pos;
        if (pos > digits && pos < text.size() && text[pos] == ';') return true;
    }
    return false;
}

bool xmlWithinDepth(std::string_view text, size_t maxDepth) {
    if (xmlHoldsNul(text)) return false;
    // The root container is depth 0, so maxDepth + 1 open containers are allowed.
    size_t open = 0;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = text.substr(pos + 1);
        pos += 1;
        const bool closing = !rest.empty() && rest.front() == '/';
        if (closing) rest.remove_prefix(1);
        size_t nameLength = 0;
        if (rest.starts_with("array"))
            nameLength = 5;
        else if (rest.starts_with("dict"))
            nameLength = 4;
        else
            continue;
        rest.remove_prefix(nameLength);
        const size_t end = rest.find('>');
        if (end == std::string_view::npos) break;
        if (!rest.empty() && rest.front() != '>' && rest.front() != '/' && rest.front() != ' ' &&
            rest.front() != '\t' && rest.front() != '\n' && rest.front() != '\r')
            continue; // another tag that merely starts with the name
        const bool selfClosing = end > 0 && rest[end - 1] == '/';
        if (closing) {
            if (open > 0) --open;
        } else if (!selfClosing) {
            if (++open > maxDepth + 1) return false;
        }
    }
    return true;
}

} // namespace

uint64_t PlistNesting::maxNodesFor(size_t encodedSize) {
    return 8 * uint64_t{encodedSize} + 4096;
}

bool PlistNesting::withinLimits(std::span<const uint8_t> bytes, size_t maxDepth) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kBinaryMagic, 8) == 0)
        return BinaryWalk(bytes).withinLimits(maxDepth, maxNodesFor(bytes.size()));
    return xmlWithinDepth(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maxDepth);
}

} // namespace foundation::detail
